/*
 * Wraps one prepared SQLite statement so that exactly one object finalizes it. A statement is
 * prepared, bound, stepped and read, then reset or cleared before its next run; the member bind
 * and read of text go through the free functions at the end.
 */
#include "sqlite/sqliteStatement.h"

#include <sqlite3.h>
#include <utility>

namespace sqlite {

Statement::~Statement()
{
    sqlite3_finalize(m_statement);
}

Statement::Statement(Statement &&other) noexcept
    : m_statement(std::exchange(other.m_statement, nullptr))
{
}

Statement &Statement::operator=(Statement &&other) noexcept
{
    // Without this test, moving an object onto itself would finalize the statement it is about to
    // keep.
    if (this != &other) {
        sqlite3_finalize(m_statement);
        m_statement = std::exchange(other.m_statement, nullptr);
    }
    return *this;
}

bool Statement::prepare(sqlite3 *db, std::string_view sql, bool persistent)
{
    finalize();
    if (sqlite3_prepare_v3(db, sql.data(), int(sql.size()),
                           persistent ? SQLITE_PREPARE_PERSISTENT : 0, &m_statement, nullptr)
        == SQLITE_OK)
        return true;
    finalize();
    return false;
}

void Statement::finalize()
{
    sqlite3_finalize(std::exchange(m_statement, nullptr));
}

int Statement::step()
{
    return sqlite3_step(m_statement);
}

void Statement::reset()
{
    sqlite3_reset(m_statement);
}

void Statement::clear()
{
    // Clearing the bindings does not rewind the statement, so both calls are needed.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

void Statement::bindText(int index, std::string_view text)
{
    sqlite::bindText(m_statement, index, text);
}

void Statement::bindInt64(int index, std::int64_t value)
{
    sqlite3_bind_int64(m_statement, index, value);
}

std::string Statement::text(int column) const
{
    return columnText(m_statement, column);
}

std::int64_t Statement::int64(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

void bindText(sqlite3_stmt *statement, int index, std::string_view text)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the caller's text may go before the
    // step.
    sqlite3_bind_text(statement, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
}

std::string columnText(sqlite3_stmt *statement, int column)
{
    // The text is fetched before its byte count, because fetching may convert the value and change
    // its length.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return text ? std::string(text, size_t(sqlite3_column_bytes(statement, column)))
                : std::string();
}

} // namespace sqlite
