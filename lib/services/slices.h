#pragma once

#include <QCoroTask>

#include <chrono>

// Long jobs on the window's thread are cut into slices that hand the event loop back between
// them, so input, painting and timers go on while they run.
namespace slices {

// How long one slice may hold the event loop: well under what a person feels as a freeze.
inline constexpr std::chrono::milliseconds budget { 20 };

// Lets the event loop run (input, painting, timers) before the next slice.
QCoro::Task<void> nextTurn();

} // namespace slices
