/*
 * Answers who this machine is and where it stands, through Qt unless a substitute has been
 * installed. Each current() returns the installed pointer if there is one, else a function-local
 * static built on first use. Since that static location object is shared, its memory of the last
 * failure holds for whoever asks next. A position request is a coroutine that sleeps on a timer
 * until the source answers or the wait runs out.
 */
#include "services/deviceLocation.h"

#include "services/clock.h"

#include <QCoroSignal>
#include <QGeoPositionInfoSource>
#include <QNetworkInterface>
#include <QSysInfo>
#include <QTimer>
#include <memory>

namespace {

const DeviceInfoSource *g_deviceInfo = nullptr;
LocationSource *g_location = nullptr;

} // namespace

// An installed source is only pointed to, so it must outlive its use here or be replaced with
// install(nullptr) first.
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
        // An interface that is down may still list an address, so both the type and the up flag
        // are required; the first IPv4 address found wins.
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

namespace {

QString permissionText(QGeoPositionInfoSource::Error error)
{
    // Qt reports a refused permission as an access error; anything else leaves it undetermined.
    return error == QGeoPositionInfoSource::AccessError ? QStringLiteral("denied")
                                                        : QStringLiteral("unableToDetermine");
}

} // namespace

// Failures reach the caller as LocationError when the task is awaited, including those thrown
// before the first suspension.
QCoro::Task<LocationFix> PlatformLocation::currentPosition()
{
    const qint64 now = Clock::current().nowMicros();
    // Within the quiet period the stored failure is thrown again, without creating a source.
    if (now < m_quietUntilMicros)
        throw LocationError(m_lastError, m_lastPermission);

    std::unique_ptr<QGeoPositionInfoSource> source(
        QGeoPositionInfoSource::createDefaultSource(nullptr));
    std::optional<LocationFix> fix;
    std::string failure;
    QString permission = QStringLiteral("unableToDetermine");
    if (!source) {
        failure = "No location source is available";
    } else {
        // The timer both bounds the wait and wakes the task as soon as an answer arrives.
        QTimer wake;
        wake.setSingleShot(true);
        bool answered = false;
        // The lambdas write to locals of this coroutine by reference. The timer is their context
        // object, so leaving the block ends both connections.
        QObject::connect(source.get(), &QGeoPositionInfoSource::positionUpdated, &wake,
                         [&](const QGeoPositionInfo &info) {
                             answered = true;
                             if (info.isValid())
                                 fix = LocationFix { info.coordinate().latitude(),
                                                     info.coordinate().longitude() };
                             else
                                 failure = "The location source gave no valid position";
                             wake.start(0);
                         });
        QObject::connect(source.get(), &QGeoPositionInfoSource::errorOccurred, &wake,
                         [&](QGeoPositionInfoSource::Error error) {
                             answered = true;
                             permission = permissionText(error);
                             failure = error == QGeoPositionInfoSource::UpdateTimeoutError
                                 ? "The location request timed out"
                                 : "The location source failed (error " + std::to_string(int(error))
                                     + ")";
                             wake.start(0);
                         });
        // The source gets 2000 ms and the timer 2500 ms, so the source can report its own time-out
        // first. Starting the timer before the request matters: an answer given inside
        // requestUpdate calls start(0), which a later start would overwrite with the long wait.
        wake.start(requestTimeoutMs + 500);
        source->requestUpdate(requestTimeoutMs);
        auto woken = qCoro(&wake, &QTimer::timeout);
        co_await woken;
        if (!answered)
            failure = "The location request timed out";
    }
    // A valid position wins even if an error arrived before the task woke.
    if (fix) {
        m_quietUntilMicros = 0;
        co_return *fix;
    }
    m_lastError = failure;
    m_lastPermission = permission;
    // The clock is read again because the wait took time: 600 s become 600,000,000 microseconds
    // counted from the failure, not from the call.
    m_quietUntilMicros = Clock::current().nowMicros() + retryAfterFailureSecs * 1000000;
    throw LocationError(failure, permission);
}
