#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>
#include <chrono>

// A repeating timer for periods of any length. QTimer holds at most ~24.8 days in an int of
// milliseconds, so a long period is waited out in steps of at most one day against a
// monotonic deadline; each tick starts its job and does not wait for it.
class PeriodicTimer : public QObject
{
    Q_OBJECT
public:
    PeriodicTimer(std::chrono::milliseconds period, QObject *parent = nullptr,
                  std::chrono::milliseconds maxStep = std::chrono::hours(24));

    std::chrono::milliseconds period() const { return m_period; }
    void start();

signals:
    void timeout();

private:
    void armStep();
    void onStep();

    std::chrono::milliseconds m_period;
    std::chrono::milliseconds m_maxStep;
    QDeadlineTimer m_deadline;
    QTimer m_step;
};
