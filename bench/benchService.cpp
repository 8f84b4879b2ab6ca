/*
 * Runs a ticketing service as a child process and points this process's Settings at it. start()
 * writes the shared keys to an ini file, runs the executable once to set a user's password, runs
 * it again to serve, and learns the address from the first line it prints. stop() ends the child;
 * a second call does nothing.
 */
#include "benchService.h"

#include "services/settings.h"

#include <QFile>
#include <QUrl>

namespace bench {

namespace {
// Keys shared by the counter and the service for the benchmark only.
Settings benchSettings()
{
    Settings s;
    s.checksumKey = "bench-checksum16";
    // 32 bytes make an AES-256 key and the 16 bytes of the IV one AES block, so keep the lengths
    // when editing.
    s.aesKey = "bench-aes-key-of-thirty-two-char";
    s.aesIv = "bench-aes-iv-16c";
    s.qrChecksumSuffix = "bench";
    s.passwordHashCost = Settings::PasswordHashCost::Minimum;
    s.networkTimeoutSeconds = 30;
    return s;
}
} // namespace

QStringList ReferenceService::commonArguments() const
{
    return { "--config", m_dir.filePath("service.ini"), "--data", m_dir.filePath("data.json"),
             "--orders-db", m_dir.filePath("orders.db"), "--cheap-digests" };
}

bool ReferenceService::start(const QString &userName, const QString &password)
{
    Settings keys = benchSettings();
    QFile ini(m_dir.filePath("service.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    ini.write("[security]\nchecksum_key = " + keys.checksumKey + "\naes_key = " + keys.aesKey + "\naes_iv = "
              + keys.aesIv + "\n");
    ini.close();

    QProcess setPassword;
    setPassword.start(TICKETING_SERVICE, commonArguments() + QStringList{ "--set-password", userName });
    setPassword.write(password.toUtf8() + "\n");
    setPassword.closeWriteChannel();
    if (!setPassword.waitForFinished(30000) || setPassword.exitCode() != 0) {
        m_error = QString::fromUtf8(setPassword.readAllStandardError());
        return false;
    }

    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(TICKETING_SERVICE,
                     commonArguments()
                             + QStringList{ "--cert", m_dir.filePath("cert.pem"), "--key", m_dir.filePath("key.pem"),
                                            "--port", "0", "--token-lifetime", "3600", "--exit-with-stdin" });
    QByteArray line;
    // Output may arrive in pieces, so it is gathered until a newline; the 30 seconds apply to each
    // wait, not to the whole start.
    while (!line.contains('\n') && m_process->waitForReadyRead(30000))
        line += m_process->readAllStandardOutput();
    const QByteArray prefix = "listening on ";
    if (!line.startsWith(prefix)) {
        m_error = QString::fromUtf8(line);
        return false;
    }
    m_baseUrl = QString::fromUtf8(line.mid(prefix.size()).trimmed());
    keys.serviceBaseUrl = QUrl(m_baseUrl);
    keys.caFile = m_dir.filePath("cert.pem");
    // Installed last, because the address is known only once the child has its port.
    Settings::install(keys);
    return true;
}

void ReferenceService::stop()
{
    if (!m_process)
        return;
    // A child still running after 5 seconds is killed when reset() destroys the QProcess.
    m_process->terminate();
    m_process->waitForFinished(5000);
    m_process.reset();
}

} // namespace bench
