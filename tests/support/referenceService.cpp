/*
 * Runs the ticketing service as a child process for a test and talks to it over TLS. start()
 * writes the settings, runs the same program once per account to store its password, lets the test
 * edit the stored data, and then calls launch(). launch() learns the address from the service's
 * output; the control calls and installCounterSettings() use it, so they need a launch that
 * succeeded. restart() reuses the files but may land on another port, so counter settings
 * installed earlier must be installed again.
 */
#include "support/referenceService.h"

#include "support/testEnv.h"

#include <QFile>
#include <QRandomGenerator>
#include <QUrl>
#include <httplib.h>

namespace {
// Each control call makes its own client, so no connection is carried over a restart() or a change
// of port.
std::unique_ptr<httplib::SSLClient> controlClient(int port, const QString &cert)
{
    // By the certificate's other name: cpp-httplib built with MinGW checks no IP address against
    // a certificate, only names. IPv4 only, where the service listens.
    auto client = std::make_unique<httplib::SSLClient>("localhost", port);
    client->set_address_family(AF_INET);
    client->set_ca_cert_path(cert.toStdString().c_str());
    client->enable_server_certificate_verification(true);
    return client;
}
} // namespace

// Shared by the password runs and the launch, so both work on the same files. cheapDigests is read
// at each call: a change made after start() takes effect at the next restart().
QStringList ReferenceService::commonArguments() const
{
    QStringList arguments { "--config",    m_dir.filePath("service.ini"),
                            "--data",      m_dir.filePath("data.json"),
                            "--orders-db", m_dir.filePath("orders.db") };
    if (cheapDigests)
        arguments << "--cheap-digests";
    return arguments;
}

// The order matters: the password runs read the settings file, and editData needs a data.json that
// this function does not create itself. If there is none by then, the result is false.
bool ReferenceService::start(const QList<Account> &accounts,
                             const std::function<void(wire::Json &)> &editData)
{
    const Settings keys = testSettings();
    QFile ini(m_dir.filePath("service.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    ini.write("[security]\nchecksum_key = " + keys.checksumKey + "\naes_key = " + keys.aesKey
              + "\naes_iv = " + keys.aesIv + "\n");
    // A secret of its own that outlives a restart, as a real service's does: a token is then
    // refused after a restart only for what the service knows of its account.
    ini.write(
        "[service]\njwt_secret = "
        + QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0')
        + QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0')
        + QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0')
        + "\n");
    // The secret is 48 hex digits whatever the numbers drawn, as each is padded to 16 (0xab gives
    // 00000000000000ab). Closing flushes the file before a child process reads it.
    ini.close();

    for (const Account &account : accounts)
        if (!setPassword(account))
            return false;
    if (editData) {
        QFile file(m_dir.filePath("data.json"));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        wire::Json data = wire::Json::parse(file.readAll().toStdString());
        file.close();
        editData(data);
        // Truncate, because the edited text may be shorter than the old one and would leave its
        // tail behind. The file closes at the end of this block, before launch() starts the
        // reader.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        file.write(QByteArray::fromStdString(data.dump(2)));
    }
    return launch();
}

bool ReferenceService::setPassword(const Account &account)
{
    HostProcess setPassword;
    setPassword.start(TICKETING_SERVICE,
                      commonArguments() + QStringList { "--set-password", account.userName });
    // The password goes through standard input, which keeps it out of the process's argument list.
    setPassword.write(account.password.toUtf8() + "\n");
    setPassword.closeWriteChannel();
    if (!setPassword.waitForFinished(30000) || setPassword.exitCode() != 0) {
        m_error = QString::fromUtf8(setPassword.readAllStandardError());
        return false;
    }
    return true;
}

bool ReferenceService::restart()
{
    stop();
    return launch();
}

bool ReferenceService::launch()
{
    m_process = std::make_unique<HostProcess>();
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(TICKETING_SERVICE,
                     commonArguments()
                         + QStringList { "--cert", certFile(), "--key", m_dir.filePath("key.pem"),
                                         "--port", "0", "--test-control", "--token-lifetime",
                                         "3600", "--exit-with-stdin" });
    QByteArray line;
    // The line may come in pieces, so they are joined until a newline shows. The 30 s apply to
    // each wait, not to the whole loop, which also stops when the process ends.
    while (!line.contains('\n') && m_process->waitForReadyRead(30000))
        line += m_process->readAllStandardOutput();
    const QByteArray prefix = "listening on ";
    if (!line.startsWith(prefix)) {
        m_error = QString::fromUtf8(line);
        return false;
    }
    m_baseUrl = QString::fromUtf8(line.mid(prefix.size()).trimmed());
    m_port = QUrl(m_baseUrl).port();
    return true;
}

void ReferenceService::stop()
{
    if (!m_process)
        return;
    // It ends by itself at the end of its input (--exit-with-stdin); the signal is for one that
    // does not.
    m_process->closeWriteChannel();
    m_process->terminate();
    m_process->waitForFinished(5000);
    // With the pointer empty, a second stop() does nothing.
    m_process.reset();
}

void ReferenceService::installCounterSettings(int timeoutSeconds) const
{
    // Starts from the same test settings whose keys start() wrote for the service, so both sides
    // hold equal keys.
    Settings s = testSettings();
    s.serviceBaseUrl = QUrl(m_baseUrl);
    s.caFile = certFile();
    s.networkTimeoutSeconds = timeoutSeconds;
    Settings::install(s);
}

bool ReferenceService::setFault(const std::string &endpoint, std::optional<std::string> fault) const
{
    wire::Json body = wire::Json::object();
    body["endpoint"] = endpoint;
    // No fault is sent as an explicit JSON null, not as a missing key.
    body["fault"] = fault ? wire::Json(*fault) : wire::Json(nullptr);
    const auto res = controlClient(m_port, certFile())
                         ->Post("/control/fault", wire::jsonText(body), "application/json");
    return res && res->status == 200;
}

wire::Json ReferenceService::lastRequest() const
{
    const auto res = controlClient(m_port, certFile())->Get("/control/last-request");
    // A null value means that no response came; the status is not looked at here, unlike in
    // passwordChecks().
    return res ? wire::Json::parse(res->body) : wire::Json();
}

wire::Json ReferenceService::passwordChecks() const
{
    const auto res = controlClient(m_port, certFile())->Get("/control/password-checks");
    return res && res->status == 200 ? wire::Json::parse(res->body) : wire::Json();
}

bool ReferenceService::holdPasswordChecks(bool hold) const
{
    wire::Json body = wire::Json::object();
    body["hold"] = hold;
    const auto res
        = controlClient(m_port, certFile())
              ->Post("/control/hold-password-checks", wire::jsonText(body), "application/json");
    return res && res->status == 200;
}

wire::Json counterRequestBlock(const std::string &deviceIp, double latitude,
                               const std::string &deviceId)
{
    wire::Json r = wire::Json::object();
    r["androidVersion"] = 0;
    for (const char *k : { "version", "appId", "client", "deviceName", "deviceOsName" })
        r[k] = "";
    r["deviceIP"] = deviceIp;
    r["latitude"] = latitude;
    // Written as 0.0 to stay a floating-point number in the JSON, like latitude, while
    // androidVersion is an integer.
    r["longitude"] = 0.0;
    r["deviceUniqueId"] = deviceId;
    return r;
}
