/*
 * Runs SQLite statements and hands their columns out as Qt values or as views into SQLite's own
 * memory. StatementCache::cursor finds or prepares a statement and wraps it in a SqlCursor; the
 * caller binds, calls next until it returns false, and reads columns only after a true. A cursor
 * over a kept statement merely borrows it and resets it when it ends, so such cursors must be gone
 * before the cache is cleared. Column look-ups and the last texts live in the cursor and move with
 * it.
 */
#include "services/sqlCursor.h"

#include "services/databaseServices.h"

#include <cstring>
#include <sqlite3.h>
#include <utility>

namespace {

// Reads the connection's latest error, so it must be called before any other SQLite call on that
// connection replaces it.
[[noreturn]] void fail(sqlite3 *db, const char *what)
{
    // As QtSql words it: SQLite's text, then the driver's.
    throw DatabaseError(std::string(sqlite3_errmsg(db)) + " " + what, sqlite3_extended_errcode(db));
}

} // namespace

SqlCursor::SqlCursor(sqlite3 *db, sqlite3_stmt *kept)
    : m_db(db)
    , m_stmt(kept)
{
}

// m_stmt is taken from m_owned, not from the moved-out parameter; this relies on m_owned being
// declared before m_stmt in the class.
SqlCursor::SqlCursor(sqlite3 *db, sqlite::Statement owned)
    : m_db(db)
    , m_owned(std::move(owned))
    , m_stmt(m_owned.get())
{
}

// The source's m_stmt becomes null, so its destructor does not reset a statement that the new
// cursor is still stepping.
SqlCursor::SqlCursor(SqlCursor &&other) noexcept
    : m_db(other.m_db)
    , m_owned(std::move(other.m_owned))
    , m_stmt(std::exchange(other.m_stmt, nullptr))
    , m_lookups(std::move(other.m_lookups))
    , m_lastTexts(std::move(other.m_lastTexts))
{
}

SqlCursor::~SqlCursor()
{
    // An owned statement is finalized with m_owned.
    if (m_stmt && !m_owned) {
        // The reset ends the run, so the cache no longer finds the statement busy and can lend it
        // again; clearing the bindings keeps old values out of the next use.
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
}

void SqlCursor::bind(const QVariantList &values)
{
    // SQLite reads an unbound parameter as NULL, so a list that is too short would otherwise run
    // with wrong values and no error.
    if (values.size() != sqlite3_bind_parameter_count(m_stmt))
        throw DatabaseError(" Parameter count mismatch");
    int index = 1;
    for (const QVariant &value : values) {
        int rc = SQLITE_OK;
        switch (value.typeId()) {
        case QMetaType::QString: {
            const QString text = value.toString();
            // A null QString binds as "" (never NULL), as exec() does.
            const void *chars = text.isNull() ? static_cast<const void *>(u"")
                                              : static_cast<const void *>(text.utf16());
            // The length is in bytes, two for each UTF-16 unit: "abc" gives 6. SQLITE_TRANSIENT
            // makes SQLite copy the text, which is needed because the local string is gone before
            // the statement is stepped.
            rc = sqlite3_bind_text16(m_stmt, index, chars, int(text.size() * 2), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            rc = value.isNull() ? sqlite3_bind_null(m_stmt, index)
                                : sqlite3_bind_int64(m_stmt, index, value.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = value.isNull() ? sqlite3_bind_null(m_stmt, index)
                                : sqlite3_bind_double(m_stmt, index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            rc = bytes.isNull() ? sqlite3_bind_null(m_stmt, index)
                                : sqlite3_bind_blob(m_stmt, index, bytes.constData(),
                                                    int(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        default:
            if (!value.isValid() || value.isNull()) {
                rc = sqlite3_bind_null(m_stmt, index);
            } else {
                const QString text = value.toString();
                rc = sqlite3_bind_text16(m_stmt, index, text.utf16(), int(text.size() * 2),
                                         SQLITE_TRANSIENT);
            }
        }
        if (rc != SQLITE_OK)
            fail(m_db, "Unable to bind parameters");
        ++index;
    }
}

bool SqlCursor::next()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Message and code are copied before the reset, which is itself a call on the connection and
    // may change them.
    const std::string message = std::string(sqlite3_errmsg(m_db)) + " Unable to fetch row";
    const int code = sqlite3_extended_errcode(m_db);
    sqlite3_reset(m_stmt);
    throw DatabaseError(message, code);
}

int SqlCursor::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

QString SqlCursor::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, column));
}

QVariant SqlCursor::value(int column) const
{
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(m_stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, column));
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    case SQLITE_BLOB: {
        const void *data = sqlite3_column_blob(m_stmt, column);
        return QVariant(
            QByteArray(static_cast<const char *>(data), sqlite3_column_bytes(m_stmt, column)));
    }
    default:
        return QVariant(textOf(column));
    }
}

const QString &SqlCursor::textOf(int column) const
{
    // The text is asked for before its size: this call may convert the value to UTF-8, and the
    // byte count must be that of the converted text.
    const char *utf8 = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    const size_t size = size_t(sqlite3_column_bytes(m_stmt, column));
    // Sized once for every column: the texts handed out stay where they are for the whole row.
    if (m_lastTexts.empty())
        m_lastTexts.resize(size_t(columnCount()));
    LastText &last = m_lastTexts[size_t(column)];
    constexpr int kUnique = 16;
    // The count rises with each changed text and falls to 0 on a repeat. With a different number
    // on each row, rows 1 to 16 raise it to 16, and from row 17 the text is decoded directly; that
    // branch leaves the count alone, so the column stays there for the cursor's life.
    if (last.changes >= kUnique) {
        last.text = QString::fromUtf8(utf8, qsizetype(size));
    } else if (last.utf8.size() != size || std::memcmp(last.utf8.data(), utf8, size) != 0) {
        last.utf8.assign(utf8, size);
        last.text = QString::fromUtf8(utf8, qsizetype(size));
        ++last.changes;
    } else {
        last.changes = 0;
    }
    return last.text;
}

const QString *SqlCursor::textIfText(const char *column) const
{
    const int index = columnIndex(column);
    // The type is tested before the text is read, because reading a number as text makes SQLite
    // convert it, after which its type is no longer reliable.
    if (index < 0 || sqlite3_column_type(m_stmt, index) != SQLITE_TEXT)
        return nullptr;
    return &textOf(index);
}

std::optional<QByteArrayView> SqlCursor::utf8IfText(const char *column) const
{
    return utf8At(columnIndex(column));
}

std::optional<double> SqlCursor::realIfReal(const char *column) const
{
    return realAt(columnIndex(column));
}

std::optional<QByteArrayView> SqlCursor::utf8At(int index) const
{
    if (index < 0 || sqlite3_column_type(m_stmt, index) != SQLITE_TEXT)
        return std::nullopt;
    const char *utf8 = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, index));
    return QByteArrayView(utf8, sqlite3_column_bytes(m_stmt, index));
}

qint64 SqlCursor::integerAt(int index) const
{
    // Has no check of index or type, unlike utf8At and realAt: the index must be a real column,
    // and a NULL reads as 0.
    return sqlite3_column_int64(m_stmt, index);
}

std::optional<double> SqlCursor::realAt(int index) const
{
    // A value stored as an integer gives none here, even where a real would do: 150 is refused,
    // 150.0 is read.
    if (index < 0 || sqlite3_column_type(m_stmt, index) != SQLITE_FLOAT)
        return std::nullopt;
    return sqlite3_column_double(m_stmt, index);
}

int SqlCursor::columnIndex(const char *name) const
{
    // Compares addresses, not characters. A name must therefore keep its text for the cursor's
    // life, as a literal does; equal names at two addresses just get an entry each.
    for (const auto &[pointer, index] : m_lookups)
        if (pointer == name)
            return index;
    int found = -1;
    for (int c = 0, n = columnCount(); c < n && found < 0; ++c)
        if (std::strcmp(sqlite3_column_name(m_stmt, c), name) == 0)
            found = c;
    // A miss is remembered as -1 too, so an absent column is searched for once, not on each row.
    m_lookups.emplace_back(name, found);
    return found;
}

std::optional<QVariant> SqlCursor::find(const char *column) const
{
    const int index = columnIndex(column);
    // None means the result has no such column; a column that holds NULL gives a null QVariant
    // instead.
    if (index < 0)
        return std::nullopt;
    return value(index);
}

qint64 SqlCursor::lastInsertId() const
{
    // Belongs to the connection, not to this cursor, so read it before another insert runs there.
    return sqlite3_last_insert_rowid(m_db);
}

SqlCursor StatementCache::cursor(sqlite3 *db, const QString &sql)
{
    // A statement works only on the connection that prepared it, so a change of connection drops
    // them all.
    if (db != m_db) {
        clear();
        m_db = db;
    }
    sqlite3_stmt *kept = nullptr;
    for (const auto &[text, statement] : m_statements)
        if (text == sql) {
            kept = statement.get();
            break;
        }
    if (kept && !sqlite3_stmt_busy(kept))
        return SqlCursor(db, kept);
    const QByteArray utf8 = sql.toUtf8();
    sqlite::Statement statement;
    if (!statement.prepare(db, std::string_view(utf8.constData(), size_t(utf8.size())), !kept))
        fail(db, "Unable to execute statement");
    // A text that is empty or holds only a comment prepares without an error but yields no
    // statement.
    if (!statement)
        throw DatabaseError("Unable to execute statement: no statement in the text");
    if (kept)
        return SqlCursor(db, std::move(statement));
    // The cursor gets the SQLite statement pointer, not the address of the list entry, so it stays
    // valid when the list grows and moves its entries.
    m_statements.emplace_back(sql, std::move(statement));
    return SqlCursor(db, m_statements.back().second.get());
}

void StatementCache::clear()
{
    m_statements.clear();
    m_db = nullptr;
}
