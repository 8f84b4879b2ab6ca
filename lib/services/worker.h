#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace worker {

// Runs `job` on a worker thread while the event loop goes on, and hands its result to the
// awaiting coroutine (or throws its failure there). For work that cannot be cut into slices and
// touches nothing the window's thread uses meanwhile: never the store, never a widget.
template <typename Job> auto run(Job job) -> QCoro::Task<std::invoke_result_t<Job &>>
{
    using Result = std::invoke_result_t<Job &>;
    struct Outcome
    {
        std::optional<Result> value;
        std::exception_ptr failure;
    };
    QFuture<Outcome> running = QtConcurrent::run([job = std::move(job)]() mutable {
        Outcome outcome;
        try {
            outcome.value.emplace(job());
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        return outcome;
    });
    Outcome outcome = co_await running;
    if (outcome.failure)
        std::rethrow_exception(outcome.failure);
    co_return std::move(*outcome.value);
}

} // namespace worker
