/*
 * Sets up and takes down what a store test stands on: folders in a temporary root, settings read
 * from the wire vectors, a fake clock and the shared DatabaseService. That one instance outlives
 * each test, so SetUp closes it before redirecting the paths and TearDown closes it before the
 * overrides go. RawDb reads the database file over a connection of its own, and so sees what has
 * been committed.
 */
#include "support/testEnv.h"

#include "services/databaseServices.h"
#include "services/paths.h"

#include <QDir>
#include <QFile>
#include <sqlite3.h>
#include <stdexcept>

QJsonObject wireVectors()
{
    QFile file(QStringLiteral(COUNTER_WIRE_VECTORS));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " COUNTER_WIRE_VECTORS);
    return QJsonDocument::fromJson(file.readAll()).object();
}

QString unsignedJwt(qint64 exp)
{
    // A JWT is header, payload and signature in base64url, joined by dots; the padding is left off
    // because the format has no '=' signs.
    auto part = [](const QByteArray &json) {
        return json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    return QString::fromLatin1(
        part(R"({"alg":"HS256","typ":"JWT"})") + '.'
        + part(QJsonDocument(QJsonObject { { "sub", "ravi" }, { "exp", exp } }).toJson())
        + ".c2ln");
}

Settings testSettings()
{
    const QJsonObject s = wireVectors().value(QStringLiteral("settings")).toObject();
    Settings settings;
    settings.serviceBaseUrl = QUrl(QStringLiteral("https://127.0.0.1:8443/zoroffline/v1/api/"));
    settings.checksumKey = s.value(QStringLiteral("checksum_key")).toString().toLatin1();
    settings.aesKey = s.value(QStringLiteral("aes_key")).toString().toLatin1();
    settings.aesIv = s.value(QStringLiteral("aes_iv")).toString().toLatin1();
    settings.qrChecksumSuffix = s.value(QStringLiteral("qr_suffix")).toString().toUtf8();
    settings.passwordHashCost = Settings::PasswordHashCost::Minimum; // digests in milliseconds
    return settings;
}

void StoreTest::SetUp()
{
    ASSERT_TRUE(m_root.isValid());
    // An earlier test may have left the shared service open on its own folder; it must let go
    // before the paths change.
    DatabaseService::instance().close();
    Paths::setOverrides({ m_root.filePath(QStringLiteral("databases")),
                          m_root.filePath(QStringLiteral("backups")),
                          m_root.filePath(QStringLiteral("exports")) });
    Settings::install(testSettings());
    m_clock.set(QDateTime(QDate(2024, 5, 1), QTime(13, 45, 12, 123)));
    m_clockOverride = std::make_unique<ClockOverride>(m_clock);
}

void StoreTest::TearDown()
{
    // Closed while the folder still exists: m_root deletes it when the fixture is destroyed, and
    // Windows does not normally remove a file that is held open.
    DatabaseService::instance().close();
    Paths::setOverrides({});
    m_clockOverride.reset();
}

QString StoreTest::dbFile() const
{
    return m_root.filePath(QStringLiteral("databases/mirel_zor.db"));
}

QString StoreTest::backupDir() const
{
    return m_root.filePath(QStringLiteral("backups"));
}

RawDb::RawDb(const QString &path, bool readOnly)
{
    const int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open " + path.toStdString());
    sqlite3_busy_timeout(m_db, 5000);
}

RawDb::~RawDb()
{
    sqlite3_close(m_db);
}

std::vector<RawDb::Row> RawDb::query(const QString &sql) const
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("prepare: ") + sqlite3_errmsg(m_db));
    std::vector<Row> rows;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        Row row;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            // The type is that of the stored value, not of the column's declaration, so one column
            // may give different QVariant types from row to row.
            switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_NULL:
                row.emplace_back();
                break;
            case SQLITE_INTEGER:
                row.emplace_back(qlonglong(sqlite3_column_int64(stmt, i)));
                break;
            case SQLITE_FLOAT:
                row.emplace_back(sqlite3_column_double(stmt, i));
                break;
            default:
                row.emplace_back(QString::fromUtf8(
                    reinterpret_cast<const char *>(sqlite3_column_text(stmt, i))));
            }
        }
        rows.push_back(std::move(row));
    }
    // Finalized before the result is judged, so a failed step leaks no statement; finalizing keeps
    // the step's error for sqlite3_errmsg.
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        throw std::runtime_error(std::string("step: ") + sqlite3_errmsg(m_db));
    return rows;
}

QVariant RawDb::scalar(const QString &sql) const
{
    const auto rows = query(sql);
    // No row and a NULL value both give an invalid QVariant, which toInt() reads as 0.
    return rows.empty() || rows[0].empty() ? QVariant() : rows[0][0];
}

void RawDb::exec(const QString &sql) const
{
    char *err = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        const std::string text = err ? err : "?";
        sqlite3_free(err);
        throw std::runtime_error("exec: " + text);
    }
}

void InitializedStoreTest::SetUp()
{
    StoreTest::SetUp();
    db().initializeDatabase();
}

DatabaseService &InitializedStoreTest::db()
{
    return DatabaseService::instance();
}

void restoreStore(const QString &seed, const QString &dbFile)
{
    DatabaseService::instance().close();
    // A write-ahead log left from the previous run could be replayed onto the restored file, and
    // QFile::copy refuses to overwrite an existing one, so all three go first.
    for (const char *suffix : { "", "-wal", "-shm" })
        QFile::remove(dbFile + suffix);
    if (!QFile::copy(seed, dbFile))
        throw std::runtime_error("cannot copy the seed store into place");
    // QFile::copy carries the seed's permissions over, so a read-only seed would leave a store
    // that cannot be written.
    QFile(dbFile).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}
