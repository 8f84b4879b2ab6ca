#include "platform/clock.h"
#include "services/databaseServices.h"
#include "services/slices.h"
#include "utils/textFormats.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <chrono>
#include <limits>
#include <memory>
#include <sqlite3.h>

namespace {

// An order has reached the service once one of its sync rows is marked "Success".
// sm_ticket_id is declared INTEGER, so the comparison reads the order number with that column's
// affinity, exactly as it was stored.
const char *const kSyncedOrder
    = "EXISTS (SELECT 1 FROM sync_mstr WHERE sync_mstr.sm_ticket_id = order_mstr.om_order_no "
      "AND sync_mstr.sm_sync_status = 'Success')";

struct SqliteCloser
{
    void operator()(sqlite3 *db) const { sqlite3_close(db); }
};

// The snapshot file, synced after each slice through SQLite's own handle of it (so through the
// VFS the connection uses). Left to one sync at the end, its pages would hold the event loop for
// as long as the disk takes to write the whole file (some 100 ms for 100 MB here); a sync per
// slice waits only for what that slice wrote. Its data only (with the size it needs to be read):
// the file's other attributes do not make the snapshot.
bool syncSnapshot(sqlite3 *db)
{
    sqlite3_file *file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file
        || !file->pMethods)
        return false;
    return file->pMethods->xSync(file, SQLITE_SYNC_NORMAL | SQLITE_SYNC_DATAONLY) == SQLITE_OK;
}

DatabaseError sqliteError(sqlite3 *db, const char *what)
{
    return DatabaseError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"),
                         db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM);
}

} // namespace

namespace {

// The tables of the daily deletion, in their order, and which of their rows go. Old rows go by
// their own dates, except that an order still waiting to reach the service stays, and with it
// its tickets and sync rows: a counter offline for weeks loses no sale. Orders go first; a ticket
// or sync row goes only once no order of its number is left, so whatever order a slice leaves
// has all of its tickets and sync rows.
struct DeletionStep
{
    QString table;
    QString condition; // with one parameter, the cut-off time
};

const QList<DeletionStep> &deletionSteps()
{
    static const QList<DeletionStep> steps = {
        { QStringLiteral("order_mstr"),
          QStringLiteral("datetime(substr(om_created_at, 1, 19)) < datetime(?) AND ")
              + QLatin1String(kSyncedOrder) },
        { QStringLiteral("ticket_mstr"),
          QStringLiteral("datetime(substr(tm_created_at, 1, 19)) < datetime(?) AND NOT EXISTS "
                         "(SELECT 1 FROM order_mstr WHERE order_mstr.om_order_no = "
                         "ticket_mstr.tm_om_order_no)") },
        { QStringLiteral("activity_log"),
          QStringLiteral("datetime(substr(al_date, 1, 19)) < datetime(?)") },
        // sm_ticket_id = om_order_no compares with INTEGER affinity, which the index on the text
        // column om_order_no cannot serve; the order numbers are looked up in a list of them kept
        // with that affinity instead (KeptOrders, below).
        { QStringLiteral("sync_mstr"),
          QStringLiteral(
              "datetime(substr(sm_sync_at, 1, 19)) < datetime(?) AND NOT EXISTS "
              "(SELECT 1 FROM temp.kept_orders WHERE kept_orders.no = sync_mstr.sm_ticket_id)") },
        { QStringLiteral("audit_log"),
          QStringLiteral("datetime(substr(adl_login_at, 1, 19)) < datetime(?)") },
    };
    return steps;
}

// The write-ahead log while the pass runs. SQLite copies the log into the database file within
// the commit that fills it: a commit of a deletion slice that did so would hold the window for
// both. For the pass the log is copied on a turn of its own instead, once it holds as many pages
// as SQLite would let it hold; SQLite's own copying comes back however the pass ends.
class LogDuringPass
{
public:
    explicit LogDuringPass(DatabaseService &db)
        : m_db(db)
    {
        m_autoCheckpoint = db.firstRow(QStringLiteral("PRAGMA wal_autocheckpoint"))
                               ->value(QStringLiteral("wal_autocheckpoint"))
                               .toInt();
        m_checkpointPages = 2 * (m_autoCheckpoint > 0 ? m_autoCheckpoint : 1000);
        // The pages the log holds after each commit on the connection, the pass's or any other.
        sqlite3_wal_hook(
            db.handle(),
            [](void *pages, sqlite3 *, const char *, int count) {
                *static_cast<int *>(pages) = count;
                return SQLITE_OK;
            },
            &m_logPages);
    }
    ~LogDuringPass() { sqlite3_wal_autocheckpoint(m_db.handle(), m_autoCheckpoint); }
    LogDuringPass(const LogDuringPass &) = delete;
    LogDuringPass &operator=(const LogDuringPass &) = delete;

    bool full() const { return m_logPages >= m_checkpointPages; }
    // What the slices wrote, into the database file.
    void checkpoint()
    {
        const int rc = sqlite3_wal_checkpoint_v2(m_db.handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE,
                                                 nullptr, nullptr);
        if (rc != SQLITE_OK && rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
            throw sqliteError(m_db.handle(), "Cannot write the log into the database file");
        m_logPages = 0;
    }

private:
    DatabaseService &m_db;
    int m_autoCheckpoint = 0;
    int m_checkpointPages = 0;
    int m_logPages = 0;
};

// A slice's commit is not waited onto the disk (synchronous NORMAL, for that commit alone): made
// durable one by one, the slices of a month cost thousands of syncs. In write-ahead logging a
// crash can then lose only the last slices, whose rows come back and go with the next pass; the
// file stays whole. Every other commit keeps synchronous FULL (the setting is back before the
// event loop runs again), and it syncs the log with every slice before it: a sale written
// between two slices is never lost. The checkpoints, and the one at the end of the pass, make
// the slices durable.
class LazySync
{
public:
    explicit LazySync(DatabaseService &db)
        : m_db(db)
    {
        m_db.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    }
    ~LazySync()
    {
        try {
            m_db.exec(QStringLiteral("PRAGMA synchronous=FULL"));
        } catch (const std::exception &e) {
            qWarning().noquote() << "Cannot set synchronous=FULL again:" << e.what();
        }
    }
    LazySync(const LazySync &) = delete;
    LazySync &operator=(const LazySync &) = delete;

private:
    DatabaseService &m_db;
};

// The order numbers left after the orders' turn, with the INTEGER affinity of sm_ticket_id
// (digits become numbers, as the comparison reads them), so a sync row finds its order in one
// index look-up. NULL order numbers match no sync row and are left out. Orders written while the
// pass runs are added before each slice of the sync rows, so the list holds every order present;
// one deleted meanwhile by other work only keeps its sync rows a day longer.
class KeptOrders
{
public:
    explicit KeptOrders(DatabaseService &db)
        : m_db(db)
    {
        m_db.exec(QStringLiteral("DROP TABLE IF EXISTS temp.kept_orders"));
    }
    ~KeptOrders()
    {
        try {
            m_db.exec(QStringLiteral("DROP TABLE IF EXISTS temp.kept_orders"));
        } catch (const std::exception &e) {
            qWarning().noquote() << "Cannot drop the list of kept orders:" << e.what();
        }
    }
    KeptOrders(const KeptOrders &) = delete;
    KeptOrders &operator=(const KeptOrders &) = delete;

    // The list made, a slice of the orders per turn of the event loop.
    QCoro::Task<void> fill()
    {
        m_db.exec(
            QStringLiteral("CREATE TEMP TABLE kept_orders (no INTEGER PRIMARY KEY) WITHOUT ROWID"));
        m_active = true;
        const qint64 last = lastOrderRowId();
        const qint64 slice = DatabaseService::deletionSliceRows;
        for (; m_keptUpTo < last; m_keptUpTo = std::min(last, m_keptUpTo + slice)) {
            m_db.write(kAdd, { m_keptUpTo + 1, std::min(last, m_keptUpTo + slice) });
            co_await slices::nextTurn();
        }
    }
    // Inside a slice's transaction: the orders written since.
    void catchUp()
    {
        if (!m_active)
            return;
        m_db.write(kAdd, { m_keptUpTo + 1, std::numeric_limits<qint64>::max() });
        m_keptUpTo = lastOrderRowId();
    }

private:
    static inline const QString kAdd
        = QStringLiteral("INSERT OR IGNORE INTO temp.kept_orders SELECT om_order_no FROM "
                         "order_mstr WHERE rowid BETWEEN ? AND ? AND om_order_no IS NOT NULL");
    qint64 lastOrderRowId()
    {
        return m_db
            .firstRow(QStringLiteral("SELECT ifnull(max(rowid), 0) AS last FROM order_mstr"))
            ->value(QStringLiteral("last"))
            .toLongLong();
    }

    DatabaseService &m_db;
    bool m_active = false;
    qint64 m_keptUpTo = 0; // orders up to this row id are in the list
};

// One table's rows deleted in slices of row ids, one slice per turn of the event loop, so each
// row is read once over the whole pass; rows written after the pass began are new and are not
// looked at. A slice that took longer than the budget (a slow disk, a busy machine) makes the
// next one half as long, down to a floor; quick ones let it grow back.
QCoro::Task<void> deleteInSlices(DatabaseService &db, const DeletionStep &step,
                                 const QString &cutoff, LogDuringPass &log, KeptOrders &kept)
{
    // Each bound in a query of its own: SQLite finds a lone min() or max() of the row id at one
    // end of the table, but scans the whole table for the two together.
    const auto bounds = db.firstRow(QStringLiteral("SELECT (SELECT min(rowid) FROM %1) AS first, "
                                                   "(SELECT max(rowid) FROM %1) AS last")
                                        .arg(step.table));
    if (!bounds || bounds->value(QStringLiteral("first")).isNull())
        co_return;
    const qint64 first = bounds->value(QStringLiteral("first")).toLongLong();
    const qint64 last = bounds->value(QStringLiteral("last")).toLongLong();
    const QString sql = QStringLiteral("DELETE FROM %1 WHERE rowid BETWEEN ? AND ? AND %2")
                            .arg(step.table, step.condition);
    qint64 rows = DatabaseService::deletionSliceRows;
    for (qint64 from = first; from <= last;) {
        // The next slice starts right after this one, whatever size the next one takes.
        const qint64 to = std::min(last, from + rows - 1);
        QElapsedTimer took;
        took.start();
        {
            const LazySync lazy(db);
            DatabaseService::Transaction slice(db);
            kept.catchUp();
            db.write(sql, { from, to, cutoff });
            slice.commit();
        }
        from = to + 1;
        const auto spent = std::chrono::milliseconds(took.elapsed());
        if (spent > slices::budget)
            rows = std::max<qint64>(DatabaseService::deletionSliceRows / 16, rows / 2);
        else if (spent < slices::budget / 2)
            rows = std::min<qint64>(DatabaseService::deletionSliceRows, rows * 2);
        co_await slices::nextTurn();
        if (log.full()) {
            // What the slices wrote goes into the database file on a turn of its own.
            log.checkpoint();
            co_await slices::nextTurn();
        }
    }
}

} // namespace

QCoro::Task<void> DatabaseService::deleteOldData()
{
    const QDateTime cutoffTime = Clock::current().nowLocal().addSecs(-30LL * 24 * 60 * 60);
    const QString cutoff = cutoffTime.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    KeptOrders kept(*this);
    LogDuringPass log(*this);
    for (const DeletionStep &step : deletionSteps()) {
        if (step.table == QLatin1String("sync_mstr")) {
            QCoro::Task<void> filling = kept.fill();
            co_await std::move(filling);
        }
        QCoro::Task<void> deleting = deleteInSlices(*this, step, cutoff, log, kept);
        co_await std::move(deleting);
    }
    // The pass is on the disk once the log is in the database file.
    log.checkpoint();
}

QCoro::Task<void> DatabaseService::snapshotInto(QString path, int pagesPerSlice)
{
    sqlite3 *source = handle();
    if (m_snapshot)
        throw DatabaseError("A snapshot of the database is already being written");

    sqlite3 *opened = nullptr;
    const int openRc = sqlite3_open_v2(path.toUtf8().constData(), &opened,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE
                                           | SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOFOLLOW,
                                       nullptr);
    const std::unique_ptr<sqlite3, SqliteCloser> target(opened);
    if (openRc != SQLITE_OK)
        throw sqliteError(opened, "Cannot create the snapshot file");
    // No journal: until it is complete the file is no snapshot at all. Synced by slices (below).
    if (sqlite3_exec(opened, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr, nullptr,
                     nullptr)
        != SQLITE_OK)
        throw sqliteError(opened, "Cannot prepare the snapshot file");

    sqlite3_backup *backup = sqlite3_backup_init(opened, "main", source, "main");
    if (!backup)
        throw sqliteError(opened, "Cannot start the snapshot");
    m_snapshot = backup;
    const quint64 serial = ++m_snapshotSerial;

    int rc = SQLITE_OK;
    for (;;) {
        rc = sqlite3_backup_step(backup, pagesPerSlice);
        if (rc == SQLITE_OK && !syncSnapshot(opened))
            rc = SQLITE_IOERR_FSYNC;
        if (rc != SQLITE_OK && rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
            break;
        co_await slices::nextTurn();
        if (m_snapshotSerial != serial) // the connection closed meanwhile and finished the backup
            throw DatabaseError("The database closed before its snapshot was complete");
    }
    m_snapshot = nullptr;
    const int finishRc = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        throw DatabaseError(std::string("The snapshot failed: ")
                            + sqlite3_errstr(finishRc != SQLITE_OK ? finishRc : rc));

    // The copied header still names the write-ahead log of the live file; a snapshot is a plain
    // file of its own (no -wal or -shm beside it when opened). Leaving WAL mode rewrites the
    // header.
    const char *const complete = "PRAGMA journal_mode=WAL; PRAGMA journal_mode=DELETE";
    if (sqlite3_exec(opened, complete, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw sqliteError(opened, "Cannot complete the snapshot file");
    // On the disk before it is named a backup.
    if (!syncSnapshot(opened))
        throw DatabaseError("Cannot write the snapshot file to the disk");
}
