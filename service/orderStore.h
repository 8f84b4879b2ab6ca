#pragma once

#include <cstdint>
#include <string>

struct sqlite3;

// The service's own record of uploaded orders, one row per order number. An uploaded order never
// changes: the same order sent again (a batch resent, an order in a later batch) is taken and
// leaves the row as it was; another content under a stored order number is refused.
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

    enum class Outcome { Stored, AlreadyStored, Differs };
    struct Result
    {
        Outcome outcome;
        std::string storedUserId; // the seller of the stored copy, when it differs
    };
    // Stores the order unless its number is stored already: the same text is AlreadyStored,
    // another text Differs (and nothing is written).
    Result store(const std::string &orderNo, const std::string &userId, const std::string &batchId,
                 const std::string &orderJson, std::int64_t receivedAtMillis);
    std::int64_t count() const;

private:
    void exec(const char *sql);
    sqlite3 *m_db = nullptr;
};
