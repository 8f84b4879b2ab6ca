/*
 * Holds one microsecond count that stays put between calls, so code reading the time through Clock
 * gets exactly what the test last set or advanced.
 */
#pragma once

#include "platform/clock.h"

#include <QDateTime>
#include <QtGlobal>

// A clock that stands still until the test sets or advances it.
class FakeClock final : public Clock
{
public:
    explicit FakeClock(qint64 micros = 0)
        : m_micros(micros)
    {
    }
    explicit FakeClock(const QDateTime &local, int extraMicros = 0) { set(local, extraMicros); }

    qint64 nowMicros() const override { return m_micros; }
    void set(const QDateTime &local, int extraMicros = 0)
    {
        // Milliseconds become microseconds before the extra is added: 5 ms and 7 give 5007.
        m_micros = local.toMSecsSinceEpoch() * 1000 + extraMicros;
    }
    void setMicros(qint64 micros) { m_micros = micros; }
    void advanceSecs(qint64 secs) { m_micros += secs * 1000000; }

private:
    qint64 m_micros = 0;
};
