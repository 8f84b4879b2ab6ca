#pragma once

#include <QObject>

// Whether the PC has a network connection, and when that changes. Production asks the
// platform; tests install a fake they switch by hand.
class Connectivity : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool isConnected() const = 0;

    // The connectivity every part of the program reads.
    static Connectivity &current();
    // Installs `connectivity` (not owned); nullptr restores the platform's.
    static void install(Connectivity *connectivity);

signals:
    void changed(bool connected);
};

// The platform's view (QNetworkInformation). Where no backend exists the state is unknown and
// counted as connected: the call to the service then decides, instead of refusing to try.
class PlatformConnectivity final : public Connectivity
{
    Q_OBJECT
public:
    explicit PlatformConnectivity(QObject *parent = nullptr);
    bool isConnected() const override;
};

class FakeConnectivity final : public Connectivity
{
    Q_OBJECT
public:
    using Connectivity::Connectivity;
    bool isConnected() const override { return m_connected; }
    void set(bool connected)
    {
        if (connected == m_connected)
            return;
        m_connected = connected;
        emit changed(connected);
    }

private:
    bool m_connected = true;
};
