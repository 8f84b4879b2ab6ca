#pragma once

#include <chrono>
#include <coroutine>

// Long jobs on the window's thread are cut into slices that hand the event loop back between
// them, so input, painting and timers go on while they run.
namespace slices {

// How long one slice may hold the event loop: well under what a person feels as a freeze.
inline constexpr std::chrono::milliseconds budget { 20 };

// Awaited, lets the event loop run (input, painting, timers) before the coroutine goes on. A
// plain awaitable, not a task: it holds nothing, so it may be awaited as it is made.
struct Turn
{
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> next) const;
    void await_resume() const noexcept { }
};

inline Turn nextTurn()
{
    return {};
}

} // namespace slices
