#pragma once

// A TCP relay on 127.0.0.1 in front of the reference service, on a thread of its own: it counts
// the connections the counter opens (each one a TCP connect and a TLS handshake with the
// service) and can close them as a peer would, to show what the counter does when a kept
// connection goes away.

#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>

class QTcpServer;

namespace test_support {

class CountingRelay
{
public:
    // Listens on a free port of 127.0.0.1 and relays every connection to `targetPort`.
    bool start(quint16 targetPort);
    ~CountingRelay();

    quint16 port() const { return m_port; }
    // The base URL of the service at `serviceBaseUrl`, through this relay.
    QString baseUrl(const QString &serviceBaseUrl) const;

    int accepted() const { return m_accepted.load(); }
    // Connections closed by the service's side (relayed) or by the relay itself.
    int closed() const { return m_closed.load(); }

    // Closes every open connection at once, as a service closing its idle connections does.
    void closeAll();
    // The next request that arrives on a connection that has already carried one is not
    // relayed: that connection is closed as the request arrives, as when the service ends an
    // idle connection at the moment the counter reuses it.
    void closeKeptOnNextRequest() { m_closeKept.store(true); }

private:
    class Worker;
    QThread m_thread;
    Worker *m_worker = nullptr;
    quint16 m_port = 0;
    std::atomic<int> m_accepted { 0 };
    std::atomic<int> m_closed { 0 };
    std::atomic<bool> m_closeKept { false };
};

} // namespace test_support
