#pragma once

#include <QByteArrayView>
#include <QLatin1String>
#include <QVariant>
#include <QVariantMap>
#include <optional>

// One result row read by column name, whatever holds it: a map of the whole row, or the
// statement being stepped (which converts only the columns a record asks for).
class RowValues
{
public:
    virtual ~RowValues() = default;
    // The column's value as QtSql gives it (text, integer, real, null), or none when the
    // result has no such column.
    virtual std::optional<QVariant> find(const char *column) const = 0;
    // Shortcuts for the common case, with no QVariant in between: the column's text when it
    // holds a (non-null) text, its real when it holds a real; otherwise nothing, and the caller
    // reads it through find() (which also gives the errors).
    virtual const QString *textIfText(const char *) const { return nullptr; }
    virtual std::optional<double> realIfReal(const char *) const { return std::nullopt; }
    // The column's text as the store holds it (UTF-8), valid until the row changes, when it
    // holds a (non-null) text and the row can give it without a conversion.
    virtual std::optional<QByteArrayView> utf8IfText(const char *) const { return std::nullopt; }
};

namespace row_fields {

// The column's value as stored; a null QVariant when it is NULL or the row has no such column.
inline QVariant valueOrNull(const RowValues &row, const char *column)
{
    return row.find(column).value_or(QVariant());
}

// The column's text; "" when it is NULL or the row has no such column.
inline QString textOrEmpty(const RowValues &row, const char *column)
{
    const QVariant v = valueOrNull(row, column);
    return v.isNull() ? QStringLiteral("") : v.toString();
}

} // namespace row_fields

class MapRow final : public RowValues
{
public:
    explicit MapRow(const QVariantMap &row)
        : m_row(row)
    {
    }
    std::optional<QVariant> find(const char *column) const override
    {
        const auto it = m_row.constFind(QLatin1String(column));
        if (it == m_row.constEnd())
            return std::nullopt;
        return *it;
    }

private:
    const QVariantMap &m_row;
};
