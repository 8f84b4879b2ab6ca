/*
 * Reduces the platform's reachability and transport medium to one NetworkState and announces its
 * changes. The platform object reads that state once at construction, then again on each
 * reachability or medium signal, and emits only when the result differs. Callers reach it through
 * current(), unless install() has put another object in its place.
 */
#include "services/connectivity.h"

#include <QNetworkInformation>

namespace connectivity {

NetworkState stateOf(Reach reach, Medium medium)
{
    // Only Disconnected outranks the medium: an Unknown reach over WiFi still gives WiFi, while
    // Online over Bluetooth falls through to Other.
    if (reach == Reach::Disconnected)
        return NetworkState::None;
    switch (medium) {
    case Medium::Ethernet:
        return NetworkState::Ethernet;
    case Medium::WiFi:
        return NetworkState::WiFi;
    case Medium::Cellular:
        return NetworkState::Mobile;
    case Medium::Bluetooth:
    case Medium::Unknown:
        break;
    }
    // A connection over another medium, or nothing known at all.
    return reach == Reach::Unknown ? NetworkState::Unknown : NetworkState::Other;
}

std::optional<bool> flagOnOpening(NetworkState state)
{
    switch (state) {
    case NetworkState::Mobile:
    case NetworkState::WiFi:
    case NetworkState::Ethernet:
        return true;
    case NetworkState::None:
        return false;
    case NetworkState::Unknown:
    case NetworkState::Other:
        break;
    }
    return std::nullopt;
}

bool flagOnChange(NetworkState state)
{
    // Unknown counts as connected here, though flagOnOpening gives nothing for it.
    return state != NetworkState::None;
}

QString describe(NetworkState state)
{
    switch (state) {
    case NetworkState::Mobile:
        return QStringLiteral("Online (Mobile)");
    case NetworkState::WiFi:
        return QStringLiteral("Online (Wi-Fi)");
    case NetworkState::Ethernet:
        return QStringLiteral("Online (Ethernet)");
    case NetworkState::Other:
        return QStringLiteral("Online");
    case NetworkState::None:
        return QStringLiteral("Offline");
    case NetworkState::Unknown:
        break;
    }
    return QStringLiteral("Checking...");
}

} // namespace connectivity

namespace {
Connectivity *g_installed = nullptr;
} // namespace

Connectivity &Connectivity::current()
{
    if (g_installed)
        return *g_installed;
    // Built on the first call that finds nothing installed, so a fake installed earlier keeps the
    // backend from being loaded; later calls share this one object.
    static PlatformConnectivity *platform = new PlatformConnectivity();
    return *platform;
}

void Connectivity::install(Connectivity *connectivity)
{
    // Signal connections made to the previous object stay with it; only later current() calls see
    // the new one.
    g_installed = connectivity;
}

namespace {
NetworkState platformState()
{
    const QNetworkInformation *info = QNetworkInformation::instance();
    if (!info)
        return NetworkState::Unknown;
    return connectivity::stateOf(info->reachability(), info->transportMedium());
}
} // namespace

PlatformConnectivity::PlatformConnectivity(QObject *parent)
    : Connectivity(parent)
{
    // A backend that knows the transport medium first; any backend otherwise. Without one
    // (no NetworkManager) the state stays unknown.
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::TransportMedium)
        && !QNetworkInformation::loadDefaultBackend())
        return;
    QNetworkInformation *info = QNetworkInformation::instance();
    if (!info)
        return;
    // Set without a signal, so listeners must read the starting state themselves.
    m_state = platformState();
    connect(info, &QNetworkInformation::reachabilityChanged, this, &PlatformConnectivity::update);
    connect(info, &QNetworkInformation::transportMediumChanged, this,
            &PlatformConnectivity::update);
}

void PlatformConnectivity::update()
{
    const NetworkState next = platformState();
    // Both platform signals end here, so the second finds nothing new when the first already
    // brought the final state.
    if (next == m_state)
        return;
    // Stored before emitting, so a slot that calls state() sees the new value. WiFi to Ethernet
    // emits changed(true) again.
    m_state = next;
    emit stateChanged(next);
    emit changed(connectivity::flagOnChange(next));
}
