/*
 * Keeps uploaded orders in one SQLite table, keyed by order number, and tells for each copy handed
 * in whether it was added, was there already with the same text, or clashes with the stored text.
 * The constructor settles the file permissions, opens the database and brings an older table up to
 * date. store opens no transaction itself: a caller that wants a batch to go in whole calls begin
 * first, then commit, or rollback after an exception.
 */
#include "orderStore.h"

#include "privateFile.h"
#include "sqlite/sqliteStatement.h"

#include <sqlite3.h>
#include <stdexcept>

OrderStore::OrderStore(const std::string &path)
{
    // SQLite gives the -wal and -shm files the database file's mode: made 0600 before SQLite
    // opens it, none of the three is ever readable by others.
    private_file::ensure(path);
    private_file::narrow(path + "-wal");
    private_file::narrow(path + "-shm");
    if (sqlite3_open_v2(path.c_str(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr)
        != SQLITE_OK) {
        // The error text belongs to the handle, which SQLite hands back even for most failed
        // opens, so it is copied before the close.
        const std::string why = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        throw std::runtime_error("cannot open order store " + path + ": " + why);
    }
    sqlite3_busy_timeout(m_db, 5000);
    exec("PRAGMA journal_mode=WAL");
    exec("CREATE TABLE IF NOT EXISTS uploaded_orders ("
         " order_no TEXT PRIMARY KEY,"
         " batch_id TEXT NOT NULL,"
         " order_json TEXT NOT NULL,"
         " received_at INTEGER NOT NULL,"
         " user_id TEXT)");
    // Stores written before orders had an owner: the owner is the user the order names.
    bool hasUser = false;
    // table_info gives one row per column, with the name at index 1; a table created just above
    // has user_id already and skips the upgrade.
    if (sqlite::Statement columns; columns.prepare(m_db, "PRAGMA table_info(uploaded_orders)")) {
        while (columns.step() == SQLITE_ROW)
            hasUser = hasUser || columns.text(1) == "user_id";
    }
    if (!hasUser) {
        exec("ALTER TABLE uploaded_orders ADD COLUMN user_id TEXT");
        // Rows whose text is not JSON keep a null user_id; without json_valid one of them would
        // fail the whole UPDATE.
        exec("UPDATE uploaded_orders SET user_id = json_extract(order_json, '$.userId')"
             " WHERE json_valid(order_json)");
    }
}

OrderStore::~OrderStore()
{
    sqlite3_close(m_db);
}

void OrderStore::exec(const char *sql)
{
    char *err = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        const std::string why = err ? err : "?";
        sqlite3_free(err);
        throw std::runtime_error("order store: " + why);
    }
}

void OrderStore::begin()
{
    // IMMEDIATE takes the write lock now, so a wait for another writer falls here and not in
    // mid-batch.
    exec("BEGIN IMMEDIATE");
}

void OrderStore::commit()
{
    exec("COMMIT");
}

void OrderStore::rollback()
{
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

OrderStore::Result OrderStore::store(const std::string &orderNo, const std::string &userId,
                                     const std::string &batchId, const std::string &orderJson,
                                     std::int64_t receivedAtMillis)
{
    const auto failed
        = [&] { return std::runtime_error(std::string("order store: ") + sqlite3_errmsg(m_db)); };
    {
        sqlite::Statement stored;
        if (!stored.prepare(m_db,
                            "SELECT order_json, user_id FROM uploaded_orders WHERE order_no = ?"))
            throw failed();
        stored.bindText(1, orderNo);
        const int rc = stored.step();
        if (rc == SQLITE_ROW) {
            // Compared as exact text: the same order with other spacing counts as Differs.
            if (stored.text(0) == orderJson)
                return { Outcome::AlreadyStored, {} };
            return { Outcome::Differs, stored.text(1) };
        }
        // Only SQLITE_DONE proves the number is free; a busy or failed read must not lead on to
        // the INSERT.
        if (rc != SQLITE_DONE)
            throw failed();
    }
    sqlite::Statement insert;
    if (!insert.prepare(
            m_db,
            "INSERT INTO uploaded_orders (order_no, batch_id, order_json, received_at, user_id)"
            " VALUES (?, ?, ?, ?, ?)"))
        throw failed();
    insert.bindText(1, orderNo);
    insert.bindText(2, batchId);
    insert.bindText(3, orderJson);
    insert.bindInt64(4, receivedAtMillis);
    insert.bindText(5, userId);
    if (insert.step() != SQLITE_DONE)
        throw failed();
    return { Outcome::Stored, {} };
}

std::int64_t OrderStore::count() const
{
    sqlite::Statement statement;
    if (!statement.prepare(m_db, "SELECT COUNT(*) FROM uploaded_orders"))
        throw std::runtime_error(std::string("order store: ") + sqlite3_errmsg(m_db));
    return statement.step() == SQLITE_ROW ? statement.int64(0) : 0;
}
