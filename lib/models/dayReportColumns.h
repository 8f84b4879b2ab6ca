#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <type_traits>
#include <utility>

// The day report's columns, in the order the screen shows them and an export writes them: what
// each is read from, how a report's rows hold it, what the screen's table, a card and an export
// call it, and how it is shown. The statement's result columns, the rows' reading, the table,
// the card and the three exports are all made from this one list. Free of Qt, so the benchmarks
// build the very same statement.
namespace day_report {

// How a report's rows hold a column's value: once per ticket or once per order (the tickets of
// one order show it alike), as a text of its own, as one of a few words held once in all, or
// as a number.
enum class Held { TicketText, TicketWord, TicketReal, OrderText, OrderWord };

// How a column's value is shown. Text: as stored. Day and Clock: the day and the time of a
// stored time (the screen "dd-MM-yyyy", a card "yyyy-MM-dd", an export the stored text as it
// stands; the time "HH:mm:ss" everywhere). Money: "₹ 25.00" on the screen, a number in an export.
enum class Form { Text, Day, Clock, Money };

struct Column
{
    const char *sql; // the result column it is read from; columns may share one
    Held held;
    const char *wideCaption; // the screen's table
    const char *compactCaption; // a card's label
    int cardLine; // the card's line it is on, one or two columns a line, in order
    const char *exportHeader;
    Form form;
};

// clang-format off
inline constexpr Column columns[] = {
    { "tm_ticket_no",      Held::TicketText, "Ticket No .",   "Ticket No.",   0, "Ticket No",    Form::Text  },
    { "om_created_at",     Held::OrderText,  "Created Date",  "Created Date", 1, "Create date",  Form::Day   },
    { "om_created_at",     Held::OrderText,  "Time",          "Time",         1, "Time",         Form::Clock },
    { "om_nationality",    Held::OrderWord,  "Visitor Types", "Visitor Type", 2, "Visitor Type", Form::Text  },
    { "om_payment_method", Held::OrderWord,  "Payment Type",  "Payment Type", 2, "Payment Type", Form::Text  },
    { "tm_type",           Held::TicketWord, "Ticket Types",  "Ticket Types", 3, "Ticket Type",  Form::Text  },
    { "om_status",         Held::OrderWord,  "Status",        "Status",       3, "Status",       Form::Text  },
    { "tm_total_fee",      Held::TicketReal, "Price",         "Price",        4, "Total(Rs.)",   Form::Money },
};
// clang-format on
inline constexpr int columnCount = int(std::size(columns));

// --- Made from the list above ---

// The first column read from the same result column as column `c` (itself when it is the first).
constexpr int firstOfSource(int c)
{
    for (int i = 0; i < c; ++i)
        if (std::string_view(columns[i].sql) == columns[c].sql)
            return i;
    return c;
}

// The result columns the statement selects, each once, in the order of their first column.
inline constexpr int sourceCount = [] {
    int n = 0;
    for (int c = 0; c < columnCount; ++c)
        n += firstOfSource(c) == c;
    return n;
}();
// A field of each result column's first column, in the order of `sources`.
template <typename Field> constexpr auto perSource(Field field)
{
    std::array<decltype(field(columns[0])), sourceCount> out {};
    int n = 0;
    for (int c = 0; c < columnCount; ++c)
        if (firstOfSource(c) == c)
            out[size_t(n++)] = field(columns[c]);
    return out;
}
inline constexpr std::array<const char *, sourceCount> sources
    = perSource([](const Column &c) { return c.sql; });
inline constexpr std::array<Held, sourceCount> sourceHeld
    = perSource([](const Column &c) { return c.held; });
// The place in `sources` of the result column each column is read from.
inline constexpr std::array<int, columnCount> columnSource = [] {
    std::array<int, columnCount> out {};
    for (int c = 0; c < columnCount; ++c)
        for (int s = 0; s < sourceCount; ++s)
            if (std::string_view(columns[c].sql) == sources[size_t(s)])
                out[size_t(c)] = s;
    return out;
}();
constexpr int sourceOf(int c)
{
    return columnSource[size_t(c)];
}
// The place in `sources` of result column `sql`, -1 when the report reads no such column.
constexpr int sourceNamed(std::string_view sql)
{
    for (int s = 0; s < sourceCount; ++s)
        if (sql == sources[size_t(s)])
            return s;
    return -1;
}

// How many result columns are held as `held`, and the place of result column `source` among them.
constexpr int heldCount(Held held)
{
    int n = 0;
    for (const Held h : sourceHeld)
        n += h == held;
    return n;
}
inline constexpr std::array<int, sourceCount> sourceSlot = [] {
    std::array<int, sourceCount> out {};
    for (int s = 0; s < sourceCount; ++s)
        for (int i = 0; i < s; ++i)
            out[size_t(s)] += sourceHeld[size_t(i)] == sourceHeld[size_t(s)];
    return out;
}();

// Calls `f(std::integral_constant<int, S>())` for each result column S in order, so what is
// done for each can depend on how it is held at compile time.
template <typename F> constexpr void forEachSource(F &&f)
{
    [&]<int... S>(std::integer_sequence<int, S...>)
    {
        (f(std::integral_constant<int, S>()), ...);
    }
    (std::make_integer_sequence<int, sourceCount>());
}

// A text made at compile time, to be joined into the statements' texts.
template <size_t N> struct Text
{
    char text[N + 1] {};
    static constexpr size_t size = N;
    constexpr const char *c_str() const { return text; }
};

// The statement's result columns: "a, b, c".
inline constexpr size_t selectListSize = [] {
    size_t n = 0;
    for (int s = 0; s < sourceCount; ++s)
        n += std::string_view(sources[size_t(s)]).size() + (s ? 2 : 0);
    return n;
}();
inline constexpr Text<selectListSize> selectList = [] {
    Text<selectListSize> out;
    size_t at = 0;
    for (int s = 0; s < sourceCount; ++s) {
        if (s) {
            out.text[at++] = ',';
            out.text[at++] = ' ';
        }
        for (const char ch : std::string_view(sources[size_t(s)]))
            out.text[at++] = ch;
    }
    return out;
}();

// Texts joined at compile time: join<a, b, c>() for constexpr Text or char arrays.
template <size_t... N> constexpr Text<(N + ...)> join(const Text<N> &...parts)
{
    Text<(N + ...)> out;
    size_t at = 0;
    for (const std::string_view part : { std::string_view(parts.text, parts.size)... })
        for (const char ch : part)
            out.text[at++] = ch;
    return out;
}
template <size_t N> constexpr Text<N - 1> text(const char (&literal)[N])
{
    Text<N - 1> out;
    for (size_t i = 0; i + 1 < N; ++i)
        out.text[i] = literal[i];
    return out;
}

} // namespace day_report
