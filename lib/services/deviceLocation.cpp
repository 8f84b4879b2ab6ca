/*
 * Answers the machine's identity and position from the platform, or from a source installed in its
 * place. A prefetch or a request can start a position look-up, and one look-up serves them all.
 * Its end stores either a fix or an error with a quiet period, then wakes the requests parked on
 * their timers, and these read the outcome from the same members. Ages and waits are worked out
 * from Clock's microseconds.
 */
#include "services/deviceLocation.h"

#include "platform/clock.h"
#include "platform/positionSource.h"

#include <QCoroSignal>
#include <QNetworkInterface>
#include <QSysInfo>
#include <QTimer>
#include <utility>

namespace {

const DeviceInfoSource *g_deviceInfo = nullptr;
LocationSource *g_location = nullptr;

} // namespace

const DeviceInfoSource &DeviceInfoSource::current()
{
    static const PlatformDeviceInfo platform;
    return g_deviceInfo ? *g_deviceInfo : platform;
}

void DeviceInfoSource::install(const DeviceInfoSource *source)
{
    g_deviceInfo = source;
}

QString PlatformDeviceInfo::machineUniqueId() const
{
    const QByteArray id = QSysInfo::machineUniqueId();
    if (id.isEmpty())
        throw std::runtime_error("The machine identifier is not available");
    return QString::fromLatin1(id);
}

std::optional<QString> PlatformDeviceInfo::wifiIpv4() const
{
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        // An interface that is down is passed over; the first IPv4 address of a running Wi-Fi
        // interface wins.
        if (iface.type() != QNetworkInterface::Wifi || !(iface.flags() & QNetworkInterface::IsUp))
            continue;
        for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                return entry.ip().toString();
        }
    }
    return std::nullopt;
}

LocationSource &LocationSource::current()
{
    static PlatformLocation platform;
    return g_location ? *g_location : platform;
}

void LocationSource::install(LocationSource *source)
{
    g_location = source;
}

void PlatformLocation::prefetch()
{
    const qint64 now = Clock::current().nowMicros();
    const bool fresh = m_fix && now - m_fixAtMicros < fixKeptSecs * 1000000;
    // Repeated calls are cheap: nothing starts during a look-up, while the fix is under ten
    // minutes old, or in the quiet time after a failure.
    if (!m_underWay && !fresh && now >= m_quietUntilMicros)
        startLookUp();
}

void PlatformLocation::startLookUp()
{
    // Set before the call, so an answer delivered from within lookUp itself would still be the
    // last to write the flag.
    m_underWay = true;
    m_startedMicros = Clock::current().nowMicros();
    position_source::lookUp(requestTimeoutMs, [this](position_source::Answer answer) {
        finishLookUp(answer.found ? std::optional(LocationFix { answer.latitude, answer.longitude })
                                  : std::nullopt,
                     std::move(answer.failure), std::move(answer.permission));
    });
}

void PlatformLocation::finishLookUp(std::optional<LocationFix> fix, std::string failure,
                                    QString permission)
{
    m_underWay = false;
    const qint64 now = Clock::current().nowMicros();
    // A failure also drops the older fix, so after a look-up m_fix alone tells success from
    // failure.
    m_fix = fix;
    if (fix) {
        m_fixAtMicros = now;
        m_quietUntilMicros = 0;
    } else {
        m_lastError = std::move(failure);
        m_lastPermission = std::move(permission);
        m_quietUntilMicros = now + retryAfterFailureSecs * 1000000;
    }
    // Restarting a timer with 0 resumes its request from the event loop, not inside this loop,
    // where the request's erase would change m_waiting during the walk.
    for (QTimer *waiting : m_waiting)
        waiting->start(0);
}

QCoro::Task<LocationFix> PlatformLocation::currentPosition()
{
    const qint64 now = Clock::current().nowMicros();
    if (m_fix && now - m_fixAtMicros < fixKeptSecs * 1000000)
        co_return *m_fix;
    if (now < m_quietUntilMicros)
        throw LocationError(m_lastError, m_lastPermission);

    if (!m_underWay)
        startLookUp();
    // A look-up started a while ago (while the operator typed, for an earlier request) is not
    // waited for again.
    const qint64 waitMs = requestWaitMs - (Clock::current().nowMicros() - m_startedMicros) / 1000;
    // A look-up started 100 ms ago leaves 150 of the 250 ms; one started 300 ms ago gives -50 and
    // the wait is skipped.
    if (m_underWay && waitMs > 0) {
        // Woken by the look-up's end, or at the end of the wait a request may spend on it.
        QTimer wake;
        wake.setSingleShot(true);
        m_waiting.push_back(&wake);
        wake.start(int(waitMs));
        auto woken = qCoro(&wake, &QTimer::timeout);
        co_await woken;
        // The timer lives in this block, so its pointer must leave the list before the block ends,
        // or finishLookUp would start a destroyed timer.
        std::erase(m_waiting, &wake);
    }
    if (m_underWay)
        throw LocationError("The location is still being looked up",
                            QStringLiteral("unableToDetermine"));
    if (m_fix)
        co_return *m_fix;
    throw LocationError(m_lastError, m_lastPermission);
}
