#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>
#include <stdexcept>

// A statement or the connection failed; the text is SQLite's.
class DatabaseError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The one gateway to the counter's database file: owns the single connection and carries
// every query of the program. Its sources are split by area (databaseServices_*.cpp).
class DatabaseService
{
public:
    static constexpr int schemaVersion = 1;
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

    // Removes rows older than 30 days; orders that have not reached the service in a batch
    // marked "Success" stay, with their tickets and sync rows.
    void deleteOldData();

    // Tickets booked today (tm_booking_date = today's day text), over all users and statuses.
    int getTicketCount();
    // The stored access token of an account as kept in ua_access_token, or none when the
    // user name has no account. Failures pass to the caller unlogged.
    std::optional<QString> getStoredAccessToken(const QString &userName);

    // Runs one statement with `?` values bound in order; throws DatabaseError.
    // A null QString is bound as "" (use an invalid QVariant for NULL).
    QSqlQuery exec(const QString &sql, const QVariantList &values = {});

    // BEGIN IMMEDIATE ... COMMIT; rolled back unless commit() was called.
    class Transaction
    {
    public:
        explicit Transaction(DatabaseService &db);
        ~Transaction();
        void commit();
        Transaction(const Transaction &) = delete;
        Transaction &operator=(const Transaction &) = delete;

    private:
        DatabaseService &m_db;
        bool m_done = false;
    };

private:
    DatabaseService() = default;
    void ensureTable(QSqlDatabase db, const QString &tableName);
    void createTable(QSqlDatabase db, const QString &tableName);
    void prepareOpenedFile(QSqlDatabase db, const QString &path);

    const QString m_connectionName = QStringLiteral("counter");
};
