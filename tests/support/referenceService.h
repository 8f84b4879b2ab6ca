#pragma once

#include "support/hostProcess.h"
#include "wire/wireJson.h"

#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The reference ticketing service run as a real process on 127.0.0.1 (a free port), with its own
// data file, order store and self-signed certificate in a temporary folder.
class ReferenceService
{
public:
    struct Account
    {
        QString userName;
        QString password;
    };
    // `editData` may change the data file (accounts, monuments) before the service starts.
    bool start(const QList<Account> &accounts,
               const std::function<void(wire::Json &)> &editData = {});
    void stop();
    // Stops the service and starts it again on the same files (the port may change).
    bool restart();
    ~ReferenceService() { stop(); }

    // Sets an account's password as an administrator does, `ticketing-service --set-password` in
    // a process of its own, while the service runs or not.
    bool setPassword(const Account &account);

    QString baseUrl() const { return m_baseUrl; }
    int port() const { return m_port; }
    qint64 processId() const { return m_process ? m_process->processId() : 0; }
    QString certFile() const { return m_dir.filePath("cert.pem"); }
    QString ordersFile() const { return m_dir.filePath("orders.db"); }
    QString error() const { return m_error; }

    // Settings of a counter that speaks to this service (test keys, its certificate trusted).
    void installCounterSettings(int timeoutSeconds = 10) const;

    bool setFault(const std::string &endpoint, std::optional<std::string> fault) const;
    wire::Json lastRequest() const;
    // The service's count of password checks (made, of unknown names, under way) and the cost
    // parameters of its digests; while held, each check that begins waits until released.
    wire::Json passwordChecks() const;
    bool holdPasswordChecks(bool hold) const;

    // New password digests at minimum cost (the default), or at the cost a real service uses.
    bool cheapDigests = true;

private:
    QStringList commonArguments() const;
    bool launch();

    QTemporaryDir m_dir;
    std::unique_ptr<HostProcess> m_process;
    QString m_baseUrl;
    int m_port = 0;
    QString m_error;
};

// The "request" block of an envelope as a counter sends it: the device's address, its latitude
// and its id, every other text empty and the longitude 0.
wire::Json counterRequestBlock(const std::string &deviceIp, double latitude,
                               const std::string &deviceId);
