#include "services/databaseServices.h"

#include "platform/durableFile.h"
#include "platform/filePermissions.h"
#include "platform/paths.h"
#include "services/activityLog.h"

#include <QDebug>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cstdlib>
#include <sqlite3.h>
#include <utility>
#include <vector>

namespace {

struct TableDef
{
    QString name;
    QString body; // columns and constraints, as declared
    QStringList indexedColumns;
};

// Declared columns, in declared order. Foreign keys are declared but not enforced.
const std::vector<TableDef> &tableDefs()
{
    static const std::vector<TableDef> defs = {
        { QStringLiteral("user_auth"),
          QStringLiteral(
              "ua_id INTEGER PRIMARY KEY AUTOINCREMENT, ua_user_name TEXT, ua_user_role TEXT, "
              "ua_user_pass TEXT, ua_counter_name TEXT, ua_access_token TEXT, "
              "ua_refresh_token TEXT, ua_token_exp_at INTEGER, ua_ol_login_at TEXT, "
              "ua_ol_logout_at TEXT, ua_off_login_at TEXT, ua_off_logout_at TEXT, "
              "ua_login_attempts INTEGER DEFAULT 5, ua_retry_after TEXT, "
              "ua_ol_last_success_at TEXT, ua_ol_last_failed_at TEXT, ua_ol_nunsuccess INTEGER, "
              "ua_force_logout TEXT, ua_force_logout_at TEXT, ua_city_code TEXT, "
              "ua_city_name TEXT, ua_created_by TEXT, ua_created_at TEXT, ua_updated_by TEXT, "
              "ua_updated_at TEXT"),
          { QStringLiteral("ua_user_name") } },
        { QStringLiteral("activity_log"),
          QStringLiteral("al_id INTEGER PRIMARY KEY AUTOINCREMENT, al_system TEXT, al_module TEXT, "
                         "al_type TEXT, al_when TEXT, al_who TEXT, al_op TEXT, al_class TEXT, "
                         "al_instance TEXT, al_error TEXT, al_msg TEXT, al_date TEXT"),
          { QStringLiteral("al_date") } },
        { QStringLiteral("monuments_dtls"),
          QStringLiteral(
              "md_id INTEGER PRIMARY KEY AUTOINCREMENT, md_mnmt_name TEXT, md_mnmt_code TEXT, "
              "md_mnmt_type TEXT, md_created_by TEXT, md_created_at TEXT, md_ua_user_name TEXT, "
              "FOREIGN KEY (md_ua_user_name) REFERENCES user_auth (ua_user_name)"),
          { QStringLiteral("md_ua_user_name") } },
        { QStringLiteral("fees_mstr"),
          QStringLiteral(
              "fm_id INTEGER PRIMARY KEY AUTOINCREMENT, fm_nationality TEXT, "
              "fm_nationality_code INTEGER, fm_child_amount INTEGER, fm_adult_amount INTEGER, "
              "fm_lda_chrgs REAL, fm_museum_chrgs REAL, fm_ac_chrgs REAL, fm_spl_chrgs REAL, "
              "fm_created_by TEXT, fm_created_at TEXT, fm_updated_by TEXT, fm_updated_at TEXT, "
              "fm_mnmt_code TEXT, fm_ua_user_name TEXT, "
              "FOREIGN KEY (fm_ua_user_name) REFERENCES user_auth (ua_user_name)"),
          { QStringLiteral("fm_mnmt_code") } },
        { QStringLiteral("order_mstr"),
          QStringLiteral(
              "om_id INTEGER PRIMARY KEY AUTOINCREMENT, om_order_no TEXT, om_userid TEXT, "
              "om_counter_name TEXT, om_mnmt_code TEXT, om_mnmt_type TEXT, om_booked_date DATE, "
              "om_nationality TEXT, om_nationality_code INTEGER, om_email TEXT, "
              "om_adult_count INTEGER, om_child_count INTEGER, om_zor_amt REAL, om_msm_fee REAL, "
              "om_ac_fee REAL, om_lda_fee REAL, om_spl_fee REAL, om_amount REAL, "
              "om_payment_method TEXT, om_status TEXT, om_cancellation_reason TEXT, "
              "om_sync_status TEXT, om_created_by TEXT, om_created_at TEXT, om_updated_by TEXT, "
              "om_updated_at TEXT"),
          { QStringLiteral("om_booked_date"), QStringLiteral("om_order_no"),
            QStringLiteral("om_userid") } },
        { QStringLiteral("ticket_mstr"),
          QStringLiteral(
              "tm_id INTEGER PRIMARY KEY AUTOINCREMENT, tm_ticket_no TEXT, tm_type TEXT, "
              "tm_zor_fee REAL, tm_msm_fee REAL, tm_spl_fee REAL, tm_lda_fee REAL, tm_ac_fee REAL, "
              "tm_total_fee REAL, tm_booking_date TEXT, tm_created_at TEXT, tm_created_by TEXT, "
              "tm_om_order_no TEXT, "
              "FOREIGN KEY (tm_om_order_no) REFERENCES order_mstr (om_order_no)"),
          { QStringLiteral("tm_om_order_no"), QStringLiteral("tm_booking_date") } },
        { QStringLiteral("sync_mstr"),
          QStringLiteral(
              "sm_id INTEGER PRIMARY KEY AUTOINCREMENT, sm_btch_id TEXT, sm_ticket_id INTEGER, "
              "sm_user_id TEXT, sm_counter_name TEXT, sm_mnmt_code TEXT, sm_booked_date TEXT, "
              "sm_nationality TEXT, sm_nationality_code INTEGER, sm_adult_count INTEGER, "
              "sm_child_count INTEGER, sm_amount REAL, sm_payment_method TEXT, "
              "sm_ticket_status TEXT, sm_sync_status TEXT, sm_sync_at TEXT, sm_created_at TEXT, "
              "sm_created_by TEXT, sm_updated_at TEXT, sm_updated_by TEXT"),
          { QStringLiteral("sm_btch_id"), QStringLiteral("sm_ticket_id"),
            QStringLiteral("sm_sync_status") } },
        { QStringLiteral("audit_log"),
          QStringLiteral(
              "adl_id INTEGER PRIMARY KEY AUTOINCREMENT, adl_who TEXT, adl_login_at TEXT, "
              "adl_logout_at TEXT, adl_mode TEXT, adl_create_date TEXT"),
          { QStringLiteral("adl_create_date") } },
    };
    return defs;
}

const TableDef &tableDef(const QString &name)
{
    for (const TableDef &def : tableDefs())
        if (def.name == name)
            return def;
    throw DatabaseError(("unknown table " + name).toStdString());
}

QString indexName(const QString &column)
{
    return QStringLiteral("idx_") + column;
}

QSqlQuery run(QSqlDatabase db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery query(db);
    if (!query.prepare(sql))
        throw DatabaseError(query.lastError().text().toStdString(),
                            query.lastError().nativeErrorCode().toInt());
    for (const QVariant &value : values) {
        // QtSql binds a null QString as NULL; the program's empty texts are "".
        if (value.typeId() == QMetaType::QString && value.toString().isNull())
            query.addBindValue(QStringLiteral(""));
        else
            query.addBindValue(value);
    }
    if (!query.exec())
        throw DatabaseError(query.lastError().text().toStdString(),
                            query.lastError().nativeErrorCode().toInt());
    return query;
}

QVariant scalar(QSqlDatabase db, const QString &sql)
{
    QSqlQuery query = run(db, sql);
    return query.next() ? query.value(0) : QVariant();
}

// Indexes of the report and upload queries, beyond the one-column look-ups. Files of schema
// version 1 written before them get them when opened; the schema version stays.
struct QueryIndex
{
    const char *name;
    const char *table;
    const char *definition;
};
constexpr QueryIndex kQueryIndexes[] = {
    // The user, cash-summary, counter and sync reports: one status and a range of days, with
    // every column they group and add up, so the orders themselves are not read.
    { "idx_om_report_totals", "order_mstr",
      "(om_status, om_booked_date, om_userid, om_counter_name, om_nationality, om_mnmt_type, "
      "om_order_no, "
      "om_sync_status, om_adult_count, om_child_count, om_zor_amt, om_msm_fee, om_ac_fee, "
      "om_lda_fee, om_spl_fee, "
      "om_amount)" },
    // Orders not yet in a batch, in sale order: the upload picks them without reading the others.
    // Queries use it only when they spell the condition exactly so (with the literal 'True').
    { "idx_om_unsynced", "order_mstr",
      "(om_id) WHERE om_sync_status IS NULL OR om_sync_status != 'True'" },
    // The day report: the orders of a range of days and each order's tickets, with the columns
    // it shows, so neither table itself is read. The row id follows the first column as in the
    // one-column indexes, so the rows come in the same order as through those.
    { "idx_om_day_report", "order_mstr",
      "(om_booked_date, om_id, om_order_no, om_created_at, om_nationality, om_payment_method, "
      "om_status)" },
    { "idx_tm_day_report", "ticket_mstr",
      "(tm_om_order_no, tm_id, tm_ticket_no, tm_type, tm_total_fee)" },
    // The sync report's look-up of an order's batch status.
    { "idx_sm_ticket_status", "sync_mstr", "(sm_ticket_id, sm_sync_status)" },
};

void createIndexes(QSqlDatabase db, const TableDef &def)
{
    for (const QString &column : def.indexedColumns)
        run(db,
            QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                .arg(indexName(column), def.name, column));
    for (const QueryIndex &index : kQueryIndexes)
        if (def.name == QLatin1String(index.table))
            run(db,
                QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 %3")
                    .arg(QLatin1String(index.name), def.name, QLatin1String(index.definition)));
}

} // namespace

bool storeCannotBeWritten(const std::exception &failure)
{
    const auto *error = dynamic_cast<const DatabaseError *>(&failure);
    if (!error)
        return false;
    switch (error->sqliteCode() & 0xff) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        return true;
    default:
        return false;
    }
}

DatabaseService &DatabaseService::instance()
{
    static DatabaseService service;
    return service;
}

QSqlDatabase DatabaseService::database()
{
    return getDatabase();
}

QString DatabaseService::getDatabasePath()
{
    const QString dir = Paths::databasesDir();
    // Private to the operator's account: the store holds the access token.
    if (const auto refusal = file_permissions::makeOwnPrivateFolder(dir))
        throw DatabaseError(QStringLiteral("Cannot use the databases directory %1: %2 %3")
                                .arg(dir, refusal->path, refusal->reason)
                                .toStdString());
    return dir;
}

QSqlDatabase DatabaseService::getDatabase()
{
    if (QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isOpen())
            return db;
    }
    const QString path = QDir(getDatabasePath()).filePath(fileName());
    {
        QSqlDatabase db = QSqlDatabase::contains(m_connectionName)
            ? QSqlDatabase::database(m_connectionName, false)
            : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        if (!db.isValid())
            throw DatabaseError("The SQLite driver of QtSql is not available");
        // At exit the kept statements must go before QtSql's registry closes the connection:
        // SQLite refuses to close a connection with prepared statements, and the file would be
        // left open with its write-ahead log unmerged. Registered after the registry exists, so it
        // runs before the registry is torn down.
        static const bool closesAtExit = [] {
            std::atexit([] { DatabaseService::instance().close(); });
            return true;
        }();
        (void)closesAtExit;
        // The file (and the -wal and -shm files SQLite makes with its mode) readable by the owner
        // only, from the first byte on. None of them may be a link, which SQLite would follow, or
        // another user's file: whoever owns it reads what is written into it.
        const auto notOwn = [](const QString &file) {
            return DatabaseError(
                QStringLiteral("Cannot use %1: it is a symbolic link or another user's file, or it "
                               "cannot be made private")
                    .arg(file)
                    .toStdString());
        };
        if (!file_permissions::createPrivateFile(path))
            throw notOwn(path);
        for (const QString &companion :
             { path + QStringLiteral("-wal"), path + QStringLiteral("-shm") }) {
            const QFileInfo info(companion);
            if ((info.isSymLink() || info.exists())
                && !file_permissions::makePrivateFile(companion))
                throw notOwn(companion);
        }
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open())
            throw DatabaseError(
                QStringLiteral("Cannot open %1: %2").arg(path, db.lastError().text()).toStdString(),
                db.lastError().nativeErrorCode().toInt());
        try {
            prepareOpenedFile(db, path);
        } catch (...) {
            m_statements.clear();
            db.close();
            throw;
        }
    }
    return QSqlDatabase::database(m_connectionName, false);
}

void DatabaseService::prepareOpenedFile(QSqlDatabase db, const QString &path)
{
    // Reading the version first: a file that is not a database fails here, before anything is
    // written.
    const int version = scalar(db, QStringLiteral("PRAGMA user_version")).toInt();
    if (version != 0 && version != schemaVersion)
        throw DatabaseError(
            QStringLiteral("%1 carries schema version %2; this program reads version %3 only")
                .arg(path)
                .arg(version)
                .arg(schemaVersion)
                .toStdString());
    if (version == 0) {
        const int tables
            = scalar(db,
                     QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' "
                                    "AND name NOT LIKE 'sqlite_%'"))
                  .toInt();
        if (tables > 0)
            throw DatabaseError(
                QStringLiteral(
                    "%1 is not a ticket counter database (no schema version); left unchanged")
                    .arg(path)
                    .toStdString());
    }

    const QString mode = scalar(db, QStringLiteral("PRAGMA journal_mode=WAL")).toString();
    if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        throw DatabaseError(
            QStringLiteral("Cannot use write-ahead logging for %1").arg(path).toStdString());
    run(db, QStringLiteral("PRAGMA synchronous=FULL"));
    run(db, QStringLiteral("PRAGMA cache_size=-%1").arg(pageCacheKiB));
    run(db, QStringLiteral("PRAGMA foreign_keys=OFF"));

    if (version == 0) {
        // The tables and the version land together, so a cut during creation leaves a new file.
        run(db, QStringLiteral("BEGIN IMMEDIATE"));
        try {
            createUserAuthTable(db);
            createActivityLogTable(db);
            createMonumentDetailsTable(db);
            createFeesMasterTable(db);
            createOrderMasterTable(db);
            createTicketMasterTable(db);
            createSyncMasterTable(db);
            createAuditLogsTable(db);
            run(db, QStringLiteral("PRAGMA user_version=%1").arg(schemaVersion));
            run(db, QStringLiteral("COMMIT"));
        } catch (...) {
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            throw;
        }
        // The file's name is its folder's record, and the folder's name its parent's: until both
        // are on the disk, a power cut may take the new file, and every sale committed into it,
        // away.
        const QDir folder = QFileInfo(path).absoluteDir();
        for (const QString &synced :
             { folder.absolutePath(), QFileInfo(folder.absolutePath()).absolutePath() })
            if (!durable_file::Calls::current().syncFolder(synced))
                throw DatabaseError(QStringLiteral("Cannot write the folder %1 to the disk: %2")
                                        .arg(synced, durable_file::system::lastErrorText())
                                        .toStdString());
        return;
    }

    // A version-1 file keeps its tables as they are; only missing look-up indexes are added.
    for (const TableDef &def : tableDefs())
        if (isTableExists(db, def.name))
            createIndexes(db, def);
}

void DatabaseService::initializeDatabase()
{
    try {
        database();
    } catch (const std::exception &e) {
        // Written when it can be: the log lives in the database that just failed to open.
        activity_log::record(*this,
                             { .error = activity_log::failureText(e),
                               .module = activity_log::databaseModule(),
                               .operation = QStringLiteral("DB initialization"),
                               .type = QStringLiteral("Initialization") });
        throw;
    }
}

void DatabaseService::close()
{
    // Rows still waiting for the store go with the connection: the next one may be another file.
    if (!m_pendingLogs.isEmpty() || m_droppedLogs > 0)
        qWarning().noquote() << m_pendingLogs.size() + m_droppedLogs
                             << "rows of the activity log could not be written to the store";
    m_pendingLogs.clear();
    m_droppedLogs = 0;
    if (!QSqlDatabase::contains(m_connectionName))
        return;
    // Kept statements and an unfinished snapshot first: SQLite does not close a connection
    // that still has either.
    m_statements.clear();
    if (m_snapshot) {
        sqlite3_backup_finish(std::exchange(m_snapshot, nullptr));
        ++m_snapshotSerial;
    }
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool DatabaseService::isTableExists(QSqlDatabase db, const QString &tableName)
{
    QSqlQuery query
        = run(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name=?"),
              { tableName });
    return query.next();
}

void DatabaseService::createTable(QSqlDatabase db, const QString &tableName)
{
    const TableDef &def = tableDef(tableName);
    run(db, QStringLiteral("CREATE TABLE %1 (%2)").arg(def.name, def.body));
    createIndexes(db, def);
}

void DatabaseService::ensureTable(QSqlDatabase db, const QString &tableName)
{
    // Through the statement cache: every write of a sale asks.
    SqlCursor exists = query(
        QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?"), { tableName });
    if (!exists.next())
        createTable(db, tableName);
}

void DatabaseService::createUserAuthTable(QSqlDatabase db)
{
    createTable(db, QStringLiteral("user_auth"));
}
void DatabaseService::createActivityLogTable(QSqlDatabase db)
{
    createTable(db, QStringLiteral("activity_log"));
}
void DatabaseService::createMonumentDetailsTable(QSqlDatabase db)
{
    createTable(db, QStringLiteral("monuments_dtls"));
}
void DatabaseService::createFeesMasterTable(QSqlDatabase db)
{
    createTable(db, QStringLiteral("fees_mstr"));
}
void DatabaseService::createOrderMasterTable(QSqlDatabase db)
{
    createTable(db, QStringLiteral("order_mstr"));
}
void DatabaseService::createTicketMasterTable(QSqlDatabase db)
{
    createTable(db, QStringLiteral("ticket_mstr"));
}
void DatabaseService::createSyncMasterTable(QSqlDatabase db)
{
    createTable(db, QStringLiteral("sync_mstr"));
}
void DatabaseService::createAuditLogsTable(QSqlDatabase db)
{
    createTable(db, QStringLiteral("audit_log"));
}

QSqlQuery DatabaseService::exec(const QString &sql, const QVariantList &values)
{
    return run(database(), sql, values);
}

sqlite3 *DatabaseService::handle()
{
    QSqlDatabase db = database();
    const QVariant handle = db.driver()->handle();
    sqlite3 *connection = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
        ? *static_cast<sqlite3 *const *>(handle.constData())
        : nullptr;
    if (!connection)
        throw DatabaseError("The connection has no SQLite handle");
    return connection;
}

bool DatabaseService::isReadOnly()
{
    return sqlite3_db_readonly(handle(), "main") == 1;
}

SqlCursor DatabaseService::query(const QString &sql, const QVariantList &values)
{
    SqlCursor cursor = m_statements.cursor(handle(), sql);
    cursor.bind(values);
    return cursor;
}

qint64 DatabaseService::write(const QString &sql, const QVariantList &values)
{
    SqlCursor cursor = query(sql, values);
    while (cursor.next()) { }
    return cursor.lastInsertId();
}

namespace {
QVariantMap cursorMap(const SqlCursor &cursor, const QStringList &names)
{
    QVariantMap row;
    for (int i = 0; i < names.size(); ++i)
        row.insert(names[i], cursor.value(i));
    return row;
}

QStringList columnNames(const SqlCursor &cursor)
{
    QStringList names;
    for (int i = 0, n = cursor.columnCount(); i < n; ++i)
        names.append(cursor.columnName(i));
    return names;
}
} // namespace

QList<QVariantMap> DatabaseService::rows(const QString &sql, const QVariantList &values)
{
    SqlCursor cursor = query(sql, values);
    const QStringList names = columnNames(cursor);
    QList<QVariantMap> result;
    while (cursor.next())
        result.append(cursorMap(cursor, names));
    return result;
}

std::optional<QVariantMap> DatabaseService::firstRow(const QString &sql, const QVariantList &values)
{
    SqlCursor cursor = query(sql, values);
    if (!cursor.next())
        return std::nullopt;
    return cursorMap(cursor, columnNames(cursor));
}

DatabaseService::Transaction::Transaction(DatabaseService &db, Kind kind)
    : m_db(db)
{
    m_db.write(kind == Kind::Write ? QStringLiteral("BEGIN IMMEDIATE")
                                   : QStringLiteral("BEGIN DEFERRED"));
    m_db.m_holdLogs = true;
}

DatabaseService::Transaction::~Transaction()
{
    if (m_done || !QSqlDatabase::contains(m_db.m_connectionName))
        return;
    m_db.m_holdLogs = false;
    QSqlQuery(QSqlDatabase::database(m_db.m_connectionName, false))
        .exec(QStringLiteral("ROLLBACK"));
    // Success rows would describe work that no longer exists; the failures stay on record, kept
    // for later when the store cannot take them now.
    m_db.m_heldLogs.removeIf([](const QStringList &log) { return log[0].isEmpty(); });
    try {
        m_db.writeLogsOrKeep(std::exchange(m_db.m_heldLogs, {}));
    } catch (const std::exception &e) {
        qWarning().noquote() << "activity log write failed:" << e.what();
    }
}

void DatabaseService::Transaction::commit()
{
    m_db.m_holdLogs = false;
    // Inside the transaction: the rows land together with the work, after those the store could
    // not take before (which stay waiting should the commit fail).
    const QList<QStringList> pending = m_db.m_pendingLogs;
    m_db.writeLogs(pending);
    m_db.flushHeldLogs();
    m_db.write(QStringLiteral("COMMIT"));
    m_done = true;
    m_db.m_pendingLogs.remove(0, pending.size());
}

void DatabaseService::flushHeldLogs()
{
    writeLogs(std::exchange(m_heldLogs, {}));
}
