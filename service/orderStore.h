#pragma once

#include <cstdint>
#include <string>

struct sqlite3;

// The service's own record of uploaded orders, one row per order number: a batch sent twice, or
// an order sent again in a later batch, leaves each order once (the latest copy wins). An order
// belongs to the operator who first uploaded it: another operator never replaces it.
class OrderStore
{
public:
    explicit OrderStore(const std::string &path);
    ~OrderStore();
    OrderStore(const OrderStore &) = delete;
    OrderStore &operator=(const OrderStore &) = delete;

    void begin();
    void commit();
    void rollback();
    // False, and nothing written, when the order number is stored for another user.
    bool upsert(const std::string &orderNo, const std::string &userId, const std::string &batchId,
                const std::string &orderJson, std::int64_t receivedAtMillis);
    std::int64_t count() const;

private:
    void exec(const char *sql);
    sqlite3 *m_db = nullptr;
};
