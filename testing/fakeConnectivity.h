#pragma once

#include "services/connectivity.h"

// A network switched by hand. It starts connected (Ethernet) and emits the same signals as the
// platform's view when its state changes.
class FakeConnectivity final : public Connectivity
{
    Q_OBJECT
public:
    using Connectivity::Connectivity;
    bool isConnected() const override { return m_state != NetworkState::None; }
    NetworkState state() const override { return m_state; }
    // Connected is an Ethernet connection; not connected is none.
    void set(bool connected) { setState(connected ? NetworkState::Ethernet : NetworkState::None); }
    void setState(NetworkState state);

private:
    NetworkState m_state = NetworkState::Ethernet;
};
