#pragma once

#include <QNetworkInformation>
#include <QObject>
#include <QString>
#include <optional>

// The network state as the screens name it: the medium of the connection, none, or not known.
enum class NetworkState { Unknown, None, Mobile, WiFi, Ethernet, Other };

namespace connectivity {

// What the platform reports, reduced to our states: none only when the platform knows there is
// no network; otherwise the transport medium of the default connection.
using Reach = QNetworkInformation::Reachability;
using Medium = QNetworkInformation::TransportMedium;
NetworkState stateOf(Reach reach, Medium medium);

// The connected flag on opening a screen: mobile, Wi-Fi or Ethernet connect, none does not,
// anything else leaves the flag as it was (nothing).
std::optional<bool> flagOnOpening(NetworkState state);
// The flag after a change: none disconnects, every other state connects.
bool flagOnChange(NetworkState state);
// A short text for the connection icon: "Online (Wi-Fi)", "Offline", "Checking...".
QString describe(NetworkState state);

} // namespace connectivity

// Whether the PC has a network connection, and when that changes. Production asks the
// platform; tests install a fake they switch by hand.
class Connectivity : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // Whether a call over the network is worth trying: false only when there is known to be no
    // connection (an unknown state lets the call itself decide).
    virtual bool isConnected() const = 0;
    virtual NetworkState state() const = 0;
    // The flag a connection icon starts with (nothing: keep its initial value).
    std::optional<bool> flagOnOpening() const { return connectivity::flagOnOpening(state()); }
    QString describe() const { return connectivity::describe(state()); }

    // The connectivity every part of the program reads.
    static Connectivity &current();
    // Installs `connectivity` (not owned); nullptr restores the platform's.
    static void install(Connectivity *connectivity);

signals:
    // Every change of state: false when it became none, true otherwise.
    void changed(bool connected);
    void stateChanged(NetworkState state);
};

// The platform's view (QNetworkInformation, by transport medium and reachability). Where no
// backend exists (no NetworkManager) the state is unknown.
class PlatformConnectivity final : public Connectivity
{
    Q_OBJECT
public:
    explicit PlatformConnectivity(QObject *parent = nullptr);
    bool isConnected() const override { return m_state != NetworkState::None; }
    NetworkState state() const override { return m_state; }

private:
    void update();

    NetworkState m_state = NetworkState::Unknown;
};
