#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace bench {

// The reference ticketing service run as a process on 127.0.0.1 (a free port) with its own data,
// order store and self-signed certificate in a temporary folder, quitting when the benchmark's
// end of its input closes. Its keys are installed as the counter's Settings.
class ReferenceService
{
public:
    bool start(const QString &userName, const QString &password);
    void stop();
    ~ReferenceService() { stop(); }

    QString baseUrl() const { return m_baseUrl; }
    QString error() const { return m_error; }
    QString ordersFile() const { return m_dir.filePath("orders.db"); }

private:
    QStringList commonArguments() const;

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    QString m_baseUrl;
    QString m_error;
};

} // namespace bench
