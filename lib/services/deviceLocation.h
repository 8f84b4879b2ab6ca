#pragma once

// The platform's device identity and location, behind small seams: production asks Qt, tests
// install fakes.

#include <QCoroTask>
#include <QString>
#include <optional>
#include <stdexcept>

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

class FakeDeviceInfo final : public DeviceInfoSource
{
public:
    QString machineId;
    std::optional<QString> ip;
    bool fail = false;
    QString machineUniqueId() const override
    {
        if (fail)
            throw std::runtime_error("machine identifier unavailable");
        return machineId;
    }
    std::optional<QString> wifiIpv4() const override { return ip; }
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

    static LocationSource &current();
    static void install(LocationSource *source);
};

// Qt Positioning. One request with a short time-out; after a failure no request is made for ten
// minutes (the failure is reported at once), so no call to the service waits on a source that
// never answers.
class PlatformLocation final : public LocationSource
{
public:
    static constexpr int requestTimeoutMs = 2000;
    static constexpr qint64 retryAfterFailureSecs = 600;

    QCoro::Task<LocationFix> currentPosition() override;

private:
    qint64 m_quietUntilMicros = 0;
    std::string m_lastError;
    QString m_lastPermission;
};

class FakeLocation final : public LocationSource
{
public:
    std::optional<LocationFix> fix; // nullopt: refused
    QString permissionState = QStringLiteral("denied");
    int requests = 0;
    QCoro::Task<LocationFix> currentPosition() override
    {
        ++requests;
        if (!fix)
            throw LocationError("Location permission refused", permissionState);
        co_return *fix;
    }
};
