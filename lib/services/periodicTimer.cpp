/*
 * Emits timeout once per period by chaining single-shot steps towards a deadline: start sets it,
 * armStep waits for part or all of the rest, and onStep either waits again or ticks.
 */
#include "services/periodicTimer.h"

#include <algorithm>

PeriodicTimer::PeriodicTimer(std::chrono::milliseconds period, QObject *parent,
                             std::chrono::milliseconds maxStep)
    : QObject(parent)
    , m_period(period)
    , m_maxStep(maxStep)
{
    m_step.setSingleShot(true);
    m_step.setTimerType(Qt::CoarseTimer);
    connect(&m_step, &QTimer::timeout, this, &PeriodicTimer::onStep);
}

void PeriodicTimer::start()
{
    m_deadline = QDeadlineTimer(m_period);
    armStep();
}

void PeriodicTimer::armStep()
{
    const auto remaining
        = std::chrono::milliseconds(std::max<qint64>(0, m_deadline.remainingTime()));
    m_step.start(std::min(remaining, m_maxStep));
}

void PeriodicTimer::onStep()
{
    if (m_deadline.remainingTime() > 0) {
        armStep();
        return;
    }
    // The next period counts from the planned tick, so ticks do not drift.
    m_deadline += m_period.count();
    // Ticks missed in a long stall are dropped: with a 10 s period and a 25 s delay, one tick
    // comes and the next is due 10 s from now.
    if (m_deadline.hasExpired())
        m_deadline = QDeadlineTimer(m_period);
    // Armed before the signal, so a slot that calls start() has the last word.
    armStep();
    emit timeout();
}
