/*
 * Passes bytes unchanged between each accepted client and a connection of its own to the target
 * port, counting connections as they open and close. All sockets live in a Worker on the relay's
 * thread; the public methods that touch them run there through blocking calls, while the counters
 * and the close request are atomics shared by both threads. start must come before closeAll, which
 * needs the worker.
 */
#include "support/countingRelay.h"

#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace test_support {

class CountingRelay::Worker : public QObject
{
public:
    Worker(CountingRelay &relay, quint16 target)
        : m_relay(relay)
        , m_target(target)
    {
    }

    quint16 listen()
    {
        // Created here rather than in the constructor, because listen runs on the worker's thread
        // and the sockets must belong to it.
        m_server = new QTcpServer(this);
        if (!m_server->listen(QHostAddress::LocalHost, 0))
            return 0;
        QObject::connect(m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *client = m_server->nextPendingConnection())
                relay(client);
        });
        return m_server->serverPort();
    }

    void closeAll()
    {
        for (const Pair &pair : std::as_const(m_pairs))
            close(pair);
        m_pairs.clear();
    }

private:
    // A QPointer turns null when its socket is deleted, so pairs that have already ended can stay
    // in the list until closeAll.
    struct Pair
    {
        QPointer<QTcpSocket> client;
        QPointer<QTcpSocket> upstream;
    };

    void close(const Pair &pair)
    {
        if (pair.client && pair.client->state() != QAbstractSocket::UnconnectedState) {
            // Counted here because the client then leaves ConnectedState, and the upstream's
            // disconnected handler below will not count it again.
            m_relay.m_closed.fetch_add(1);
            pair.client->disconnectFromHost();
        }
        if (pair.upstream)
            pair.upstream->disconnectFromHost();
    }

    void relay(QTcpSocket *client)
    {
        m_relay.m_accepted.fetch_add(1);
        auto *upstream = new QTcpSocket(this);
        client->setParent(this);
        upstream->connectToHost(QHostAddress::LocalHost, m_target);
        if (!upstream->waitForConnected(5000)) {
            client->abort();
            return;
        }
        const Pair pair { client, upstream };
        m_pairs.append(pair);
        // Shared by the two readyRead handlers of this connection: the upstream's sets it, the
        // client's reads it.
        auto replied = std::make_shared<bool>(false);
        QObject::connect(client, &QTcpSocket::readyRead, this, [this, pair, replied] {
            const QByteArray bytes = pair.client->readAll();
            if (*replied && m_relay.m_closeKept.exchange(false)) {
                close(pair);
                return;
            }
            pair.upstream->write(bytes);
        });
        QObject::connect(upstream, &QTcpSocket::readyRead, this, [pair, replied] {
            *replied = true;
            pair.client->write(pair.upstream->readAll());
        });
        QObject::connect(client, &QTcpSocket::disconnected, this, [pair] {
            if (pair.upstream)
                pair.upstream->disconnectFromHost();
            pair.client->deleteLater();
        });
        QObject::connect(upstream, &QTcpSocket::disconnected, this, [this, pair] {
            // Only an end that comes from the service's side finds the client still connected;
            // when the client left first, nothing is counted.
            if (pair.client && pair.client->state() == QAbstractSocket::ConnectedState) {
                m_relay.m_closed.fetch_add(1);
                pair.client->disconnectFromHost();
            }
            pair.upstream->deleteLater();
        });
    }

    CountingRelay &m_relay;
    quint16 m_target;
    QTcpServer *m_server = nullptr;
    QList<Pair> m_pairs;
};

bool CountingRelay::start(quint16 targetPort)
{
    m_worker = new Worker(*this, targetPort);
    m_worker->moveToThread(&m_thread);
    // The worker is deleted on its own thread as that thread ends, and its child sockets with it.
    QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
    // Blocks until listen has run, so m_port is set before it is read; from the worker's own
    // thread this would deadlock.
    QMetaObject::invokeMethod(
        m_worker, [this] { m_port = m_worker->listen(); }, Qt::BlockingQueuedConnection);
    return m_port != 0;
}

CountingRelay::~CountingRelay()
{
    // The worker holds a reference to this object, so the thread must have ended before the
    // members go.
    m_thread.quit();
    m_thread.wait();
}

QString CountingRelay::baseUrl(const QString &serviceBaseUrl) const
{
    QUrl url(serviceBaseUrl);
    url.setPort(m_port);
    return url.toString();
}

void CountingRelay::closeAll()
{
    QMetaObject::invokeMethod(
        m_worker, [this] { m_worker->closeAll(); }, Qt::BlockingQueuedConnection);
}

} // namespace test_support
