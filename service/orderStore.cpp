#include "orderStore.h"

#include "privateFile.h"

#include <memory>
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
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, "PRAGMA table_info(uploaded_orders)", -1, &stmt, nullptr)
        == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const auto *name = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1));
            hasUser = hasUser || (name && std::string(name) == "user_id");
        }
    }
    sqlite3_finalize(stmt);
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
        sqlite3_free(err);
        throw std::runtime_error("order store: " + why);
    }
}

void OrderStore::begin()
{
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
    auto prepare = [&](const char *sql) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("order store: ") + sqlite3_errmsg(m_db));
        return std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>(stmt, &sqlite3_finalize);
    };
    auto bind = [](sqlite3_stmt *stmt, int at, const std::string &text) {
        sqlite3_bind_text(stmt, at, text.data(), int(text.size()), SQLITE_TRANSIENT);
    };
    {
        auto stored = prepare("SELECT order_json, user_id FROM uploaded_orders WHERE order_no = ?");
        bind(stored.get(), 1, orderNo);
        const int rc = sqlite3_step(stored.get());
        if (rc == SQLITE_ROW) {
            auto text = [&](int column) {
                const auto *p
                    = reinterpret_cast<const char *>(sqlite3_column_text(stored.get(), column));
                return p ? std::string(p, std::size_t(sqlite3_column_bytes(stored.get(), column)))
                         : std::string();
            };
            if (text(0) == orderJson)
                return { Outcome::AlreadyStored, {} };
            return { Outcome::Differs, text(1) };
        }
        if (rc != SQLITE_DONE)
            throw std::runtime_error(std::string("order store: ") + sqlite3_errmsg(m_db));
    }
    auto insert = prepare(
        "INSERT INTO uploaded_orders (order_no, batch_id, order_json, received_at, user_id)"
        " VALUES (?, ?, ?, ?, ?)");
    bind(insert.get(), 1, orderNo);
    bind(insert.get(), 2, batchId);
    bind(insert.get(), 3, orderJson);
    sqlite3_bind_int64(insert.get(), 4, receivedAtMillis);
    bind(insert.get(), 5, userId);
    if (sqlite3_step(insert.get()) != SQLITE_DONE)
        throw std::runtime_error(std::string("order store: ") + sqlite3_errmsg(m_db));
    return { Outcome::Stored, {} };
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
