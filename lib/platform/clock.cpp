#include "platform/clock.h"

#include <chrono>

namespace {
const Clock *g_installed = nullptr;
}

QDateTime Clock::nowLocal() const
{
    const qint64 micros = nowMicros();
    // Floor division so instants before the epoch round down, like the microsecond part does.
    qint64 ms = micros / 1000;
    if (micros % 1000 < 0)
        --ms;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

const Clock &Clock::current()
{
    static const SystemClock system;
    return g_installed ? *g_installed : system;
}

void Clock::install(const Clock *clock)
{
    g_installed = clock;
}

qint64 SystemClock::nowMicros() const
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}
