#pragma once

#include <QDateTime>
#include <QtGlobal>

// Every "now" of the program comes from here, so tests can pin time.
class Clock
{
public:
    virtual ~Clock() = default;
    // Microseconds since the Unix epoch.
    virtual qint64 nowMicros() const = 0;

    // Local date and time, to the millisecond.
    QDateTime nowLocal() const;

    // The clock every part of the program reads; the system clock unless a test installed another.
    static const Clock &current();
    // Installs `clock` as the current one (nullptr restores the system clock). Not owned.
    static void install(const Clock *clock);
};

class SystemClock final : public Clock
{
public:
    qint64 nowMicros() const override;
};

// Installs a clock for the lifetime of the guard.
class ClockOverride
{
public:
    explicit ClockOverride(const Clock &clock) { Clock::install(&clock); }
    ~ClockOverride() { Clock::install(nullptr); }
    ClockOverride(const ClockOverride &) = delete;
    ClockOverride &operator=(const ClockOverride &) = delete;
};
