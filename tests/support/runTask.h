#pragma once

// Runs a QCoro task to its end on a nested event loop and hands back its result or rethrows its
// failure (QCoro::waitFor would wait forever for a task that threw).

#include <QCoreApplication>
#include <QCoroTask>
#include <QEventLoop>
#include <exception>
#include <optional>

namespace test_support {

template <typename T>
QCoro::Task<void> runInto(QCoro::Task<T> task, std::optional<T> &result,
                          std::exception_ptr &failure, bool &done, QEventLoop &loop)
{
    try {
        result.emplace(co_await std::move(task));
    } catch (...) {
        failure = std::current_exception();
    }
    done = true;
    loop.quit();
}

template <typename T> T runTask(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::optional<T> result;
    std::exception_ptr failure;
    bool done = false;
    auto runner = runInto(std::move(task), result, failure, done, loop);
    if (!done)
        loop.exec();
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}

inline QCoro::Task<void> runInto(QCoro::Task<void> task, std::exception_ptr &failure, bool &done,
                                 QEventLoop &loop)
{
    try {
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    done = true;
    loop.quit();
}

inline void runTask(QCoro::Task<void> task)
{
    QEventLoop loop;
    std::exception_ptr failure;
    bool done = false;
    auto runner = runInto(std::move(task), failure, done, loop);
    if (!done)
        loop.exec();
    if (failure)
        std::rethrow_exception(failure);
}

// Runs a task that yields to the event loop, with `eachTurn` called before every turn until the
// task has ended (to look at the store between two of its slices, or to write meanwhile). Its
// failure is handed back, not thrown.
template <typename EachTurn>
std::exception_ptr runTaskTurnByTurn(QCoro::Task<void> task, EachTurn eachTurn)
{
    QEventLoop loop;
    std::exception_ptr failure;
    bool done = false;
    auto runner = runInto(std::move(task), failure, done, loop);
    while (!done) {
        eachTurn();
        QCoreApplication::processEvents();
    }
    return failure;
}

} // namespace test_support
