#pragma once

// A counter that speaks to the reference service on 127.0.0.1, for the benchmarks that time a
// call to it: the service started with these accounts, the counter's settings pointed at it, and
// the device, its place and the network faked as the tests fake them (for the scope).

#include "platform/paths.h"
#include "support/referenceService.h"
#include "testing/fakeConnectivity.h"
#include "testing/fakeDevice.h"

#include <cstdio>

namespace bench {

struct ServiceBackedCounter
{
    ReferenceService service;
    FakeConnectivity net;
    FakeDeviceInfo device;
    FakeLocation location;

    // False (said on stderr) when the service did not start.
    bool start(const QList<ReferenceService::Account> &accounts)
    {
        if (!service.start(accounts)) {
            std::fprintf(stderr, "the reference service did not start: %s\n",
                         qPrintable(service.error()));
            return false;
        }
        service.installCounterSettings(30);
        Connectivity::install(&net);
        DeviceInfoSource::install(&device);
        location.fix = LocationFix { 26.9, 75.8 };
        LocationSource::install(&location);
        return true;
    }
    ~ServiceBackedCounter()
    {
        DeviceInfoSource::install(nullptr);
        LocationSource::install(nullptr);
        Connectivity::install(nullptr);
    }
};

} // namespace bench
