#pragma once

// The platform's device identity and location, behind small seams: production asks Qt, tests
// install stand-ins (testing/fakeDevice.h).

#include <QCoroTask>
#include <QString>
#include <optional>
#include <stdexcept>
#include <vector>

class QTimer;

class DeviceInfoSource
{
public:
    virtual ~DeviceInfoSource() = default;
    // The operating system's machine identifier as the platform gives it; throws on failure.
    virtual QString machineUniqueId() const = 0;
    // The IPv4 address of the Wi-Fi interface; nullopt when there is none.
    virtual std::optional<QString> wifiIpv4() const = 0;

    static const DeviceInfoSource &current();
    // Installs `source` (not owned); nullptr restores the platform's.
    static void install(const DeviceInfoSource *source);
};

class PlatformDeviceInfo final : public DeviceInfoSource
{
public:
    QString machineUniqueId() const override;
    std::optional<QString> wifiIpv4() const override;
};

// The location could not be had; `permissionState` says where the permission stood.
class LocationError : public std::runtime_error
{
public:
    LocationError(const std::string &what, QString permissionState)
        : std::runtime_error(what)
        , permissionState(std::move(permissionState))
    {
    }
    QString permissionState;
};

struct LocationFix
{
    double latitude = 0.0;
    double longitude = 0.0;
};

class LocationSource
{
public:
    virtual ~LocationSource() = default;
    // One position; throws LocationError.
    virtual QCoro::Task<LocationFix> currentPosition() = 0;
    // Starts finding the position now, so the first request finds it ready.
    virtual void prefetch() { }

    static LocationSource &current();
    static void install(LocationSource *source);
};

// Qt Positioning. The position is looked up in the background and kept for ten minutes; a
// request waits for a look-up under way until at most `requestWaitMs` after it started, then goes
// out without it (the look-up goes on, for the next request). After a failed look-up none is made
// for ten minutes and every request is told of that failure at once, so no call to the service
// waits on a source that never answers.
class PlatformLocation final : public LocationSource
{
public:
    static constexpr int requestTimeoutMs = 2000;
    static constexpr int requestWaitMs = 250;
    static constexpr qint64 retryAfterFailureSecs = 600;
    static constexpr qint64 fixKeptSecs = 600;

    QCoro::Task<LocationFix> currentPosition() override;
    void prefetch() override;

private:
    void startLookUp();
    void finishLookUp(std::optional<LocationFix> fix, std::string failure, QString permission);

    bool m_underWay = false;
    qint64 m_startedMicros = 0;
    std::optional<LocationFix> m_fix;
    qint64 m_fixAtMicros = 0;
    qint64 m_quietUntilMicros = 0;
    std::string m_lastError;
    QString m_lastPermission;
    std::vector<QTimer *> m_waiting; // the requests waiting for the look-up under way
};
