/*
 * Awaits a zero-length timer, so the caller resumes from the event loop.
 */
#include "services/slices.h"

#include <QCoroTimer>

namespace slices {

QCoro::Task<void> nextTurn()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

} // namespace slices
