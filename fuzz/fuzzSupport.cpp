#include "fuzzSupport.h"

#include "platform/paths.h"
#include "services/common_service_dio.h"
#include "services/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace fuzz {

namespace {

    Settings vectorSettings()
    {
        QFile file(QStringLiteral(COUNTER_WIRE_VECTORS));
        if (!file.open(QIODevice::ReadOnly))
            fail("cannot read " COUNTER_WIRE_VECTORS);
        const QJsonObject s = QJsonDocument::fromJson(file.readAll())
                                  .object()
                                  .value(QStringLiteral("settings"))
                                  .toObject();
        Settings settings;
        settings.serviceBaseUrl = QUrl(QStringLiteral("https://127.0.0.1:9/zoroffline/v1/api/"));
        settings.checksumKey = s.value(QStringLiteral("checksum_key")).toString().toLatin1();
        settings.aesKey = s.value(QStringLiteral("aes_key")).toString().toLatin1();
        settings.aesIv = s.value(QStringLiteral("aes_iv")).toString().toLatin1();
        settings.qrChecksumSuffix = s.value(QStringLiteral("qr_suffix")).toString().toUtf8();
        if (settings.aesKey.size() != 32 || settings.aesIv.size() != 16
            || settings.qrChecksumSuffix.isEmpty())
            fail("the settings of " COUNTER_WIRE_VECTORS " are incomplete");
        return settings;
    }

    // Messages of the program (a failed log write, a Qt warning) would drown libFuzzer's own lines.
    void quiet(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "Qt fatal: %s\n", qPrintable(message));
            std::abort();
        }
    }

} // namespace

void initialise(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    qInstallMessageHandler(quiet);
    Settings::install(vectorSettings());
    // The activity log lands in a real store, as in the program; in memory-backed /dev/shm when
    // there is one, so a failure row costs no disk flush.
    const QString base
        = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    static QTemporaryDir root(base + QStringLiteral("/counter-fuzz-XXXXXX"));
    if (!root.isValid())
        fail("cannot create a data folder below " + base.toStdString());
    Paths::setOverrides({ root.filePath(QStringLiteral("databases")),
                          root.filePath(QStringLiteral("backups")),
                          root.filePath(QStringLiteral("exports")) });
    // The connection stays open to the end: Qt's own exit handlers close it.
}

const char *const plantedToken = "eyJhbGciOiJIUzI1NiJ9.eyJwbGFudGVkIjoxfQ.pL4nt3d-t0k3n";

QByteArray withPlantedToken(QByteArray input)
{
    return input.replace("$T", plantedToken);
}

void checkLoggedText(const QByteArray &body, const std::string &logged)
{
    if (logged.find(plantedToken) == std::string::npos)
        return;
    // Where the token is the value of a key that is no secret, the masked reply shows it too.
    const wire::Json parsed
        = wire::Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (!parsed.is_discarded()) {
        try {
            const std::string masked = maskedBodyText(body).toStdString();
            if (masked.find(plantedToken) != std::string::npos)
                return;
        } catch (const std::exception &e) {
            unexpected(e);
        }
    }
    fail("the planted token reached a logged text: " + logged.substr(0, 200));
}

QByteArray bytes(const std::uint8_t *data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

QString text(const std::uint8_t *data, std::size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

void fail(const std::string &what)
{
    std::fprintf(stderr, "\n*** contract broken: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

void unexpected(const std::exception &e)
{
    fail(std::string("unexpected exception ") + typeid(e).name() + ": " + e.what());
}

} // namespace fuzz
