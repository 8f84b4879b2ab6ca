#include "services/databaseServices.h"

#include "services/clock.h"
#include "utils/textFormats.h"

#include <QCoroTimer>

#include <sqlite3.h>

#include <chrono>
#include <memory>

namespace {

// An order has reached the service once one of its sync rows is marked "Success".
// sm_ticket_id is declared INTEGER, so the comparison reads the order number with that column's
// affinity, exactly as it was stored.
const char *const kSyncedOrder = "EXISTS (SELECT 1 FROM sync_mstr WHERE sync_mstr.sm_ticket_id = order_mstr.om_order_no "
                                 "AND sync_mstr.sm_sync_status = 'Success')";

// Lets the event loop run (input, painting, timers) before the next slice of a long job.
QCoro::Task<void> nextTurn()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

struct SqliteCloser
{
    void operator()(sqlite3 *db) const { sqlite3_close(db); }
};

DatabaseError sqliteError(sqlite3 *db, const char *what)
{
    return DatabaseError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

} // namespace

QCoro::Task<void> DatabaseService::deleteOldData()
{
    const QDateTime cutoffTime = Clock::current().nowLocal().addSecs(-30LL * 24 * 60 * 60);
    const QString cutoff = cutoffTime.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));

    // Old rows go by their own dates, except that an order still waiting to reach the service
    // stays, and with it its tickets and sync rows: a counter offline for weeks loses no sale.
    // Orders go first; a ticket or sync row goes only once no order of its number is left, so
    // whatever order a slice leaves has all of its tickets and sync rows.
    struct Step
    {
        QString table;
        QString condition;
    };
    const Step steps[] = {
        { QStringLiteral("order_mstr"),
          QStringLiteral("datetime(substr(om_created_at, 1, 19)) < datetime(?) AND ") + QLatin1String(kSyncedOrder) },
        { QStringLiteral("ticket_mstr"),
          QStringLiteral("datetime(substr(tm_created_at, 1, 19)) < datetime(?) AND NOT EXISTS "
                         "(SELECT 1 FROM order_mstr WHERE order_mstr.om_order_no = ticket_mstr.tm_om_order_no)") },
        { QStringLiteral("activity_log"), QStringLiteral("datetime(substr(al_date, 1, 19)) < datetime(?)") },
        // A list subquery: looked up once per statement, not once per row, and it compares with the
        // same affinity as the order statement above. NULL order numbers are left out, or NOT IN
        // would match nothing.
        { QStringLiteral("sync_mstr"),
          QStringLiteral("datetime(substr(sm_sync_at, 1, 19)) < datetime(?) AND sm_ticket_id NOT IN "
                         "(SELECT om_order_no FROM order_mstr WHERE om_order_no IS NOT NULL)") },
        { QStringLiteral("audit_log"), QStringLiteral("datetime(substr(adl_login_at, 1, 19)) < datetime(?)") },
    };

    for (const Step &step : steps) {
        // A slice is a range of row ids, so each row is read once over the whole pass; rows
        // written after the pass began are new and are not looked at.
        const auto bounds = firstRow(QStringLiteral("SELECT min(rowid) AS first, max(rowid) AS last FROM ") + step.table);
        if (!bounds || bounds->value(QStringLiteral("first")).isNull())
            continue;
        const qint64 first = bounds->value(QStringLiteral("first")).toLongLong();
        const qint64 last = bounds->value(QStringLiteral("last")).toLongLong();
        const QString sql = QStringLiteral("DELETE FROM %1 WHERE rowid BETWEEN ? AND ? AND %2").arg(step.table, step.condition);
        for (qint64 from = first; from <= last; from += deletionSliceRows) {
            {
                Transaction slice(*this);
                write(sql, { from, std::min(last, from + deletionSliceRows - 1), cutoff });
                slice.commit();
            }
            co_await nextTurn();
        }
    }
}

QCoro::Task<void> DatabaseService::snapshotInto(QString path, int pagesPerSlice)
{
    sqlite3 *source = handle();
    if (m_snapshot)
        throw DatabaseError("A snapshot of the database is already being written");

    sqlite3 *opened = nullptr;
    const int openRc = sqlite3_open_v2(path.toUtf8().constData(), &opened,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXRESCODE, nullptr);
    const std::unique_ptr<sqlite3, SqliteCloser> target(opened);
    if (openRc != SQLITE_OK)
        throw sqliteError(opened, "Cannot create the snapshot file");
    // No journal and no syncs while copying: until it is complete the file is no snapshot at all.
    // The last write below syncs it whole.
    if (sqlite3_exec(opened, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw sqliteError(opened, "Cannot prepare the snapshot file");

    sqlite3_backup *backup = sqlite3_backup_init(opened, "main", source, "main");
    if (!backup)
        throw sqliteError(opened, "Cannot start the snapshot");
    m_snapshot = backup;
    const quint64 serial = ++m_snapshotSerial;

    int rc = SQLITE_OK;
    for (;;) {
        rc = sqlite3_backup_step(backup, pagesPerSlice);
        if (rc != SQLITE_OK && rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
            break;
        co_await nextTurn();
        if (m_snapshotSerial != serial) // the connection closed meanwhile and finished the backup
            throw DatabaseError("The database closed before its snapshot was complete");
    }
    m_snapshot = nullptr;
    const int finishRc = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        throw DatabaseError(std::string("The snapshot failed: ") + sqlite3_errstr(finishRc != SQLITE_OK ? finishRc : rc));

    // The copied header still names the write-ahead log of the live file; a snapshot is a plain
    // file of its own (no -wal or -shm beside it when opened). Leaving WAL mode rewrites the header
    // and, with full syncs, writes the file through to the disk.
    if (sqlite3_exec(opened, "PRAGMA synchronous=FULL; PRAGMA journal_mode=WAL; PRAGMA journal_mode=DELETE",
                     nullptr, nullptr, nullptr)
        != SQLITE_OK)
        throw sqliteError(opened, "Cannot complete the snapshot file");
}
