#pragma once

#include "models/user_authentication_model.h"
#include "services/passwordDigest.h"
#include "services/sqlCursor.h"

#include <QCoroTask>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>

class QSqlDatabase;
class QSqlQuery;
struct sqlite3;
struct sqlite3_backup;
struct ActivityLogsReport;
struct Monuments;
struct NtnlAmt;
struct NtnlData;
struct NewOrder;
struct LogoutUserReport;
struct SyncBatchOrder;
struct SyncBatchTicket;
struct NewTicket;
struct TicketsList;

struct DayReport;
class DayReportRows;
struct CashSummaryReport;
struct UserReport;
struct CounterReport;
struct SyncReport;
struct AuditLogs;

// A statement or the connection failed; the text is SQLite's, and so is the code when SQLite gave
// one (its extended result code; 0 when the failure is the program's own).
class DatabaseError : public std::runtime_error
{
public:
    explicit DatabaseError(const std::string &what, int sqliteCode = 0)
        : std::runtime_error(what)
        , m_code(sqliteCode)
    {
    }
    int sqliteCode() const { return m_code; }

private:
    int m_code;
};

// Whether `failure` says the store's file cannot be written as things stand (the disk is full or
// failing, the file or its folder read-only, the file cannot be opened): something the operator
// must act on, where retrying the same step changes nothing.
bool storeCannotBeWritten(const std::exception &failure);

// The one gateway to the counter's database file: owns the single connection and carries
// every query of the program. Its sources are split by area (databaseServices_*.cpp).
class DatabaseService
{
public:
    static constexpr int schemaVersion = 1;
    // The connection's page cache, in KiB: a month's report indexes (some 20 MB on a busy
    // counter) stay in memory between reports instead of being read from the file each time.
    static constexpr int pageCacheKiB = 32 * 1024;
    static QString fileName() { return QStringLiteral("mirel_zor.db"); }

    static DatabaseService &instance();

    // The open connection; the first use opens the file.
    QSqlDatabase database();
    // Opens (creating if missing) the database file and returns the connection; an open
    // connection is returned as it is.
    QSqlDatabase getDatabase();
    // The databases directory, created with its parents when missing.
    QString getDatabasePath();
    // Opens the database at start-up; a failure is logged as far as possible and passed on.
    void initializeDatabase();
    // Closes the connection; the next use opens the file again.
    void close();

    bool isTableExists(QSqlDatabase db, const QString &tableName);
    void createUserAuthTable(QSqlDatabase db);
    void createActivityLogTable(QSqlDatabase db);
    void createMonumentDetailsTable(QSqlDatabase db);
    void createFeesMasterTable(QSqlDatabase db);
    void createOrderMasterTable(QSqlDatabase db);
    void createTicketMasterTable(QSqlDatabase db);
    void createSyncMasterTable(QSqlDatabase db);
    void createAuditLogsTable(QSqlDatabase db);

    // Activity log: one row per call. Empty texts are stored as "", never NULL.
    void insertLogs(const QString &error, const QString &message, const QString &module,
                    const QString &operation, const QString &type, const QString &who);

    // The activity log of the days from `startDay` to `endDay`, both included, in table order.
    QList<ActivityLogsReport> getActivityLogs(const QString &endDay, const QString &startDay);
    // The same rows among the row ids from `firstId` to `lastId`, in id order: a month of the log
    // is read one range of ids at a time, each range a statement run to its end, so a page costs
    // the same whatever the days chosen and nothing stays open on the connection between pages.
    QList<ActivityLogsReport> getActivityLogs(const QString &endDay, const QString &startDay,
                                              qint64 firstId, qint64 lastId);
    // The lowest and the highest row id of the activity log; none when it is empty.
    std::optional<std::pair<qint64, qint64>> activityLogIds();
    // Row ids per page of the activity log read a range at a time.
    static constexpr qint64 activityLogPageIds = 4096;

    // Removes rows older than 30 days; orders that have not reached the service in a batch
    // marked "Success" stay, with their tickets and sync rows. Runs in slices of rows, each its
    // own transaction, returning to the event loop between them. The slices' commits are not
    // synced one by one: the pass reaches the disk with the log's checkpoints, a few per pass.
    QCoro::Task<void> deleteOldData();
    // Rows per slice of deleteOldData, counted as a range of row ids.
    static constexpr qint64 deletionSliceRows = 2048;

    // Writes a consistent snapshot of the open database into `path` (a new file) through
    // SQLite's backup, `pagesPerSlice` pages at a time, returning to the event loop between
    // slices. Writes made on this connection meanwhile are carried into the snapshot. Throws
    // DatabaseError when the copy fails or the connection closes before it is complete; the
    // caller removes what was written.
    QCoro::Task<void> snapshotInto(QString path, int pagesPerSlice = snapshotSlicePages);
    static constexpr int snapshotSlicePages = 1024;

    // Tickets booked today (tm_booking_date = today's day text), over all users and statuses.
    int getTicketCount();
    // The stored access token of an account as kept in ua_access_token, or none when the
    // user name has no account. Failures pass to the caller unlogged.

    // The SQLite handle of the open connection; throws DatabaseError when there is none.
    sqlite3 *handle();
    // Whether SQLite opened the file read-only (it does so, without a word, with a file it may
    // not write).
    bool isReadOnly();

    // Runs one statement with `?` values bound in order; throws DatabaseError.
    // A null QString is bound as "" (use an invalid QVariant for NULL).
    QSqlQuery exec(const QString &sql, const QVariantList &values = {});

    // One statement through the connection's cache of prepared statements, values bound as
    // exec() binds them, stepped by the caller; records read it without a map per row.
    // Throws DatabaseError with the texts exec() would give.
    SqlCursor query(const QString &sql, const QVariantList &values = {});
    // A write through the statement cache; returns the row id of the last insert.
    qint64 write(const QString &sql, const QVariantList &values = {});

    // All rows of a query as maps keyed by the result's column names (as written in the SELECT).
    QList<QVariantMap> rows(const QString &sql, const QVariantList &values = {});
    // The first row, or none.
    std::optional<QVariantMap> firstRow(const QString &sql, const QVariantList &values = {});

    // BEGIN IMMEDIATE ... COMMIT; rolled back unless commit() was called. Activity-log rows
    // written meanwhile are held back: they land with the commit; after a rollback only the
    // failures are written, so the record of a failure survives the work that failed.
    class Transaction
    {
    public:
        // A write transaction takes the write lock at once; a read transaction sees one snapshot.
        enum class Kind { Write, Read };
        explicit Transaction(DatabaseService &db, Kind kind = Kind::Write);
        ~Transaction();
        void commit();
        Transaction(const Transaction &) = delete;
        Transaction &operator=(const Transaction &) = delete;

    private:
        DatabaseService &m_db;
        bool m_done = false;
    };

    // --- Accounts and the sign-in journal ---
    // Stores the account of an online sign-in: the rows of this user and counter whose digest
    // verifies the password are refreshed, else a new row is added. Tokens are kept encrypted,
    // the password only as a salted digest. Returns the digest of the row in use.
    QString insertUserData(const QString &cityCode, const QString &cityName,
                           const QString &counterId, const QString &refreshToken,
                           const QString &token, qint64 tokenExp, const QString &userName,
                           const QString &password, const QString &userRole);
    // The same with the password already checked against storedPasswords (see PasswordCheck),
    // so that the slow digests can be worked out while the window goes on.
    QString insertUserData(const QString &cityCode, const QString &cityName,
                           const QString &counterId, const QString &refreshToken,
                           const QString &token, qint64 tokenExp, const QString &userName,
                           const PasswordCheck &password, const QString &userRole);
    // The rows of this user and counter with their digests, oldest first.
    QList<StoredPassword> storedPasswords(const QString &userName, const QString &counterId);
    std::optional<UserCredential> getUserData(const QString &userName, const QString &digest);
    std::optional<UserCredential> getUserDataWithUserName(const QString &userName);
    std::optional<UserCredential> getUserName(const QString &userName);
    int getLoginAttempts(const QString &userName);
    void updateLoginAttempts(const QString &userName, int count);
    std::optional<QString> getRetryAfter(const QString &userName);
    void updateTryAfter(const QString &userName);
    void clearRetryAfter(const QString &userName);
    bool isForceLogout(const QString &userName);
    QString updateForceLogout(const QString &userName, const QString &flag, const QString &at);
    void deleteUserData(const QString &userName);
    void insertAuditLog(bool login, const QString &mode, const QString &who);
    // Today's printed orders of the operator per nationality, for the reconciliation at sign-out.
    QList<LogoutUserReport> getLogoutData(const QString &date, const QString &userName);
    QList<LogoutUserReport> getForceLogoutData(const QString &date, const QString &userName);

    // --- Master data ---
    void insertMonumentData(const QString &code, const QString &name, const QString &type,
                            const QString &userName);
    void insertFeesData(qint64 adultAmount, qint64 childAmount, const QString &code,
                        const QString &nationality, qint64 nationalityCode, double additionalCharge,
                        double ldaCharge, double museumCharge, double splCharge,
                        const QString &userName);
    void deleteFeesData(const QString &code);
    // Stores one master-data reply with the rows and activity-log rows the two calls above would
    // write for each monument and then its fees, in one short transaction after staging it a
    // slice per turn of the event loop: a reply that cannot be stored whole changes nothing (the
    // failure stays on record) and the failure is passed on.
    QCoro::Task<void> storeMasterData(QList<NtnlData> monuments, QString userName);

    // --- Sales ---
    QList<Monuments> getMonumentData(const QString &userName);
    QList<NtnlAmt> getAllFeesDataOfParticularMonument(const QString &monumentCode);
    Monuments getMonumentDataByMonumentName(const QString &monumentName);
    qint64 insertOrderDetails(const NewOrder &order);
    qint64 insertTicketDetails(const NewTicket &ticket);
    QList<TicketsList> getTicketsList(const QString &orderNo);
    void updateTicketStatus(const QString &orderNo, const QString &status, const QString &userName,
                            const QString &reason = QStringLiteral(""));

    // --- Synchronisation ---
    void insertSyncDataFromTicket(const QString &batchId, const QString &orderNo);
    void updateSyncStatus(const QString &userId, const QString &orderNo);
    void updateSyncMasterStatus(const QString &batchId, const QString &status);
    // Records the next batch: up to `limit` orders not yet put into a batch get their sync rows
    // ("New") and their "True" marks in one transaction. Returns how many orders it took.
    int recordSyncBatch(const QString &batchId, int limit = 100);
    // Batches recorded but not accepted by the service: "Fail" and "Refused", and "New" ones a
    // cut run left unsent; never those set aside.
    QStringList getUnsentBatchIds();
    // The sync rows of a batch in stored order (without tickets and reasons).
    QList<SyncBatchOrder> getSyncBatchRows(const QString &batchId);
    // The tickets of an order in stored order.
    QList<SyncBatchTicket> getOrderTickets(const QString &orderNo);
    // The orders of a batch in stored order, each with its tickets and cancellation reason.
    QList<SyncBatchOrder> getSyncBatch(const QString &batchId);
    // The order's cancellation reason; "" when the order is gone or has none.
    QString getCancellationReason(const QString &orderNo);
    // Rows of batches still to be sent and orders not yet in a batch, for the prompt after an
    // online sign-in (a batch set aside waits for no run).
    int countPendingSync();

    // --- Reports ---
    DayReportRows getDayReport(const QString &startDate, const QString &endDate);
    // The day report read on demand. Its rows in getDayReport's order are keyed by the day booked
    // and the order's and the ticket's row numbers; a page is the tickets after a key.
    struct DayReportKey
    {
        QVariant day; // om_booked_date as stored
        qint64 order = std::numeric_limits<qint64>::min(); // before the day's first ticket
        qint64 ticket = std::numeric_limits<qint64>::min();
    };
    struct DayReportDay
    {
        QVariant day;
        qint64 tickets = 0;
    };
    // The number of tickets of each day that has any, in day order, of the days from `from` up
    // to `to` (included or not).
    QList<DayReportDay> getDayReportDays(const QString &from, const QString &to, bool toIncluded);
    // Appends to `list` up to `limit` tickets after `after`, up to the range's last day, and
    // returns the key of the last one read (`after` when there were none).
    DayReportKey appendDayReportPage(DayReportRows &list, const QString &endDate,
                                     const DayReportKey &after, int limit);
    // The key of the ticket `offset` places into the tickets of `day`; none past its last.
    std::optional<DayReportKey> getDayReportKeyAt(const QVariant &day, qint64 offset);
    QList<CashSummaryReport> getCashSummaryReport(const QString &startDate, const QString &endDate,
                                                  const QString &status, const QString &userName);
    QList<UserReport> getUserReport(const QString &startDate, const QString &endDate,
                                    const QString &status, const QString &userName);
    QList<CounterReport> getCounterReport(const QString &startDate, const QString &endDate,
                                          const QString &status);
    QList<SyncReport> getSyncReport(const QString &startDate, const QString &endDate,
                                    const QString &status);
    QList<AuditLogs> getAuditLogs(const QString &date);

private:
    DatabaseService() = default;
    void flushHeldLogs();
    // error, message, module, operation, type, who, day text, timestamp text
    void writeLog(const QStringList &log);
    // Several such rows, in order, in a few statements.
    void writeLogs(const QList<QStringList> &logs);
    // Writes `logs` after the rows kept before; when the store cannot be written they are kept
    // (up to pendingLogsKept, the rest counted) for the next write, and the failure passed on.
    void writeLogsOrKeep(const QList<QStringList> &logs);
    void writePendingLogs();
    // "INSERT INTO activity_log (<its columns>) ": the system column first, then module, type,
    // time, who, operation, class, instance, error, message and day.
    static const char *const logInsert;
    void ensureTable(QSqlDatabase db, const QString &tableName);
    void createTable(QSqlDatabase db, const QString &tableName);
    void prepareOpenedFile(QSqlDatabase db, const QString &path);

    const QString m_connectionName = QStringLiteral("counter");
    StatementCache m_statements;
    bool m_holdLogs = false;
    // The snapshot being written, finished early by close(); the serial tells its writer apart
    // from a later one.
    sqlite3_backup *m_snapshot = nullptr;
    quint64 m_snapshotSerial = 0;
    QList<QStringList> m_heldLogs; // as writeLog takes them
    // Rows whose write met a store that could not be written (a full disk), oldest first, as
    // writeLog takes them: their own times, written once the store takes writes again.
    QList<QStringList> m_pendingLogs;
    qint64 m_droppedLogs = 0;

public:
    static constexpr qsizetype pendingLogsKept = 20000;
    // Activity-log rows waiting for the store to take writes again.
    qsizetype pendingLogs() const { return m_pendingLogs.size(); }
};
