#pragma once

#include <QString>
#include <functional>
#include <string>

// The system's own source of the device's position, where it has one (Qt Positioning on Linux).
namespace position_source {

struct Answer
{
    bool found = false;
    double latitude = 0.0;
    double longitude = 0.0;
    std::string failure {}; // why there is no position, when none was found
    QString permission {}; // "granted", "denied" or "unableToDetermine"
};

// One look-up, answered at most `timeoutMs` + 500 ms later through `done`, exactly once: at once,
// before lookUp returns, when the system has no source at all.
void lookUp(int timeoutMs, std::function<void(Answer)> done);

} // namespace position_source
