#pragma once

#include "models/rowValues.h"
#include "sqlite/sqliteStatement.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// A prepared statement of the counter's connection, stepped through its result. It reads
// values as QtSql's SQLite driver gives them (text as QString, integers as qint64, reals as
// double, NULL as a null QString) but converts only the columns asked for. The statement is
// reset when the cursor ends, ready for its next use; an owned one is finalized.
class SqlCursor final : public RowValues
{
public:
    // Over a statement kept elsewhere (reset at the end) or one of its own (finalized).
    SqlCursor(sqlite3 *db, sqlite3_stmt *kept);
    SqlCursor(sqlite3 *db, sqlite::Statement owned);
    ~SqlCursor() override;
    SqlCursor(SqlCursor &&other) noexcept;
    SqlCursor(const SqlCursor &) = delete;
    SqlCursor &operator=(const SqlCursor &) = delete;
    SqlCursor &operator=(SqlCursor &&) = delete;

    // Binds values in order as DatabaseService::exec binds them (a null QString as "",
    // an invalid QVariant as NULL).
    void bind(const QVariantList &values);
    // Steps to the next row; false at the end. Throws DatabaseError.
    bool next();

    int columnCount() const;
    QString columnName(int column) const;
    QVariant value(int column) const;
    // The index of a result column by its name, or -1.
    int columnIndex(const char *name) const;
    std::optional<QVariant> find(const char *column) const override;
    const QString *textIfText(const char *column) const override;
    std::optional<double> realIfReal(const char *column) const override;
    std::optional<QByteArrayView> utf8IfText(const char *column) const override;

    qint64 lastInsertId() const;
    // By index, for a reader that looked its columns up once: the column's UTF-8 text when it
    // holds a text, its real when it holds a real (valid until the next row).
    std::optional<QByteArrayView> utf8At(int column) const;
    std::optional<double> realAt(int column) const;
    qint64 integerAt(int column) const;

private:
    sqlite3 *m_db;
    sqlite::Statement m_owned;
    sqlite3_stmt *m_stmt;
    // Column look-ups by the caller's name pointer: records ask with the same literals each row.
    mutable std::vector<std::pair<const char *, int>> m_lookups;
    // The last text read from each column: a repeated value (a status, a nationality, the
    // order's time on each of its tickets) shares one QString instead of a copy per row.
    // A column whose text changed on every one of the last rows (a ticket number) is read
    // without the comparison and the copy.
    struct LastText
    {
        std::string utf8;
        QString text;
        int changes = 0;
    };
    mutable std::vector<LastText> m_lastTexts;
    // The column's text (a text column only), shared with the previous row's when equal. It
    // stays valid until the next row.
    const QString &textOf(int column) const;
};

// Prepared statements kept for the life of one connection, keyed by their SQL text.
class StatementCache
{
public:
    StatementCache() = default;
    StatementCache(const StatementCache &) = delete;
    StatementCache &operator=(const StatementCache &) = delete;
    // A cursor over the statement of `sql` on `db`; a statement already in use by another
    // cursor is prepared afresh for this one. Throws DatabaseError when it does not prepare.
    SqlCursor cursor(sqlite3 *db, const QString &sql);
    // Finalizes every kept statement; the connection can then close.
    void clear();

private:
    sqlite3 *m_db = nullptr;
    std::vector<std::pair<QString, sqlite::Statement>> m_statements;
};

// Every row of a cursor read as a record (`Record::fromValues`), straight from the statement.
template <typename Record> QList<Record> readRecords(SqlCursor cursor)
{
    QList<Record> list;
    while (cursor.next())
        list.append(Record::fromValues(cursor));
    return list;
}

// The first row of a cursor as a record, or none.
template <typename Record> std::optional<Record> readFirst(SqlCursor cursor)
{
    if (!cursor.next())
        return std::nullopt;
    return Record::fromValues(cursor);
}
