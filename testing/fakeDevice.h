#pragma once

#include "services/deviceLocation.h"

#include <optional>
#include <stdexcept>

// A machine identity and Wi-Fi address as the test sets them; `fail` makes the identifier fail.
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

// A location source that answers with `fix`, or refuses when it is empty; counts its requests.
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
