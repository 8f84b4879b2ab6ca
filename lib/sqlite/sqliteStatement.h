#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

// One prepared SQLite statement, finalized when it goes: the counter's store, the reference
// service's order store and the gates' files all hold their statements through it. Free of Qt
// and of any caller's error type: a statement that does not prepare leaves the object empty and
// the caller words the failure from sqlite3_errmsg.
namespace sqlite {

class Statement
{
public:
    Statement() = default;
    ~Statement();
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&other) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Prepares `sql` on `db` in place of any statement held before; `persistent` for a statement
    // kept for many runs. False when SQLite refuses it (the object is then empty).
    bool prepare(sqlite3 *db, std::string_view sql, bool persistent = false);
    // Finalizes the statement now (before its connection closes).
    void finalize();

    sqlite3_stmt *get() const { return m_statement; }
    explicit operator bool() const { return m_statement != nullptr; }

    // sqlite3_step's result: SQLITE_ROW, SQLITE_DONE or an error.
    int step();
    // Ready to run again; the bindings stay.
    void reset();
    // Ready to run again with no bindings.
    void clear();

    void bindText(int index, std::string_view text);
    void bindInt64(int index, std::int64_t value);
    // A column of the current row: text ("" for NULL) and integer.
    std::string text(int column) const;
    std::int64_t int64(int column) const;

private:
    sqlite3_stmt *m_statement = nullptr;
};

// The same binds and reads for a statement held elsewhere.
void bindText(sqlite3_stmt *statement, int index, std::string_view text);
std::string columnText(sqlite3_stmt *statement, int column);

} // namespace sqlite
