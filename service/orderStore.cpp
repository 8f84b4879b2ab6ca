/*
 * Keeps uploaded orders in one SQLite table, through a single connection that the constructor
 * opens and the destructor closes. Opening also adds the user_id column to a table that lacks it,
 * because upsert decides by that column who may replace a row. upsert works on its own or between
 * begin and commit, where a batch becomes all or nothing. Those three report SQLite errors as
 * std::runtime_error.
 */
#include "orderStore.h"

#include <sqlite3.h>
#include <stdexcept>

OrderStore::OrderStore(const std::string &path)
{
    if (sqlite3_open_v2(path.c_str(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr)
        != SQLITE_OK) {
        // SQLite normally hands back a handle even when opening fails, so the message is copied
        // from it before the close frees it. A null handle means there was no memory for one.
        const std::string why = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        throw std::runtime_error("cannot open order store " + path + ": " + why);
    }
    // While another connection holds the write lock, statements wait up to 5 seconds before they
    // fail with SQLITE_BUSY.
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
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, "PRAGMA table_info(uploaded_orders)", -1, &stmt, nullptr)
        == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const auto *name = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1));
            hasUser = hasUser || (name && std::string(name) == "user_id");
        }
    }
    sqlite3_finalize(stmt);
    // A table just created has the column already. Rows without a userId, or with invalid JSON,
    // keep a NULL owner, and upsert lets the next user who sends that order take them.
    if (!hasUser) {
        exec("ALTER TABLE uploaded_orders ADD COLUMN user_id TEXT");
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
        // SQLite allocated the message, so it is copied first and then released with sqlite3_free.
        sqlite3_free(err);
        throw std::runtime_error("order store: " + why);
    }
}

void OrderStore::begin()
{
    // IMMEDIATE takes the write lock now, so a busy database shows here and not halfway through a
    // batch.
    exec("BEGIN IMMEDIATE");
}

void OrderStore::commit()
{
    exec("COMMIT");
}

void OrderStore::rollback()
{
    // The result is ignored, since this runs while another error is being handled and must not
    // hide it.
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool OrderStore::upsert(const std::string &orderNo, const std::string &userId,
                        const std::string &batchId, const std::string &orderJson,
                        std::int64_t receivedAtMillis)
{
    sqlite3_stmt *stmt = nullptr;
    // The update applies only to the owner's own order; "IS" also matches an owner never known.
    const char *sql
        = "INSERT INTO uploaded_orders (order_no, batch_id, order_json, received_at, user_id) "
          "VALUES (?, ?, ?, ?, ?)"
          " ON CONFLICT(order_no) DO UPDATE SET batch_id = excluded.batch_id,"
          " order_json = excluded.order_json, received_at = excluded.received_at,"
          " user_id = excluded.user_id"
          " WHERE uploaded_orders.user_id IS excluded.user_id OR uploaded_orders.user_id IS NULL";
    if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("order store: ") + sqlite3_errmsg(m_db));
    sqlite3_bind_text(stmt, 1, orderNo.data(), int(orderNo.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 2, batchId.data(), int(batchId.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 3, orderJson.data(), int(orderJson.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(stmt, 4, receivedAtMillis);
    sqlite3_bind_text(stmt, 5, userId.data(), int(userId.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        throw std::runtime_error(std::string("order store: ") + sqlite3_errmsg(m_db));
    // A conflict that fails the WHERE still ends in SQLITE_DONE but changes no row. An order
    // stored for "a" and sent by "b" gives 0, so false; sent again by "a" it gives 1.
    return sqlite3_changes(m_db) > 0;
}

std::int64_t OrderStore::count() const
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, "SELECT COUNT(*) FROM uploaded_orders", -1, &stmt, nullptr)
        != SQLITE_OK)
        throw std::runtime_error(std::string("order store: ") + sqlite3_errmsg(m_db));
    std::int64_t n = 0;
    if (sqlite3_step(stmt) == SQLITE_ROW)
        n = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return n;
}
