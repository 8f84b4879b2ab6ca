#include "services/connectivity.h"

#include <QNetworkInformation>

namespace {
Connectivity *g_installed = nullptr;

bool reachable(QNetworkInformation::Reachability r)
{
    return r == QNetworkInformation::Reachability::Online || r == QNetworkInformation::Reachability::Unknown
            || r == QNetworkInformation::Reachability::Site;
}
} // namespace

Connectivity &Connectivity::current()
{
    if (g_installed)
        return *g_installed;
    static PlatformConnectivity *platform = new PlatformConnectivity();
    return *platform;
}

void Connectivity::install(Connectivity *connectivity)
{
    g_installed = connectivity;
}

PlatformConnectivity::PlatformConnectivity(QObject *parent) : Connectivity(parent)
{
    if (!QNetworkInformation::loadDefaultBackend())
        return;
    connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability r) { emit changed(reachable(r)); });
}

bool PlatformConnectivity::isConnected() const
{
    const QNetworkInformation *info = QNetworkInformation::instance();
    return !info || reachable(info->reachability());
}
