#pragma once

#include "models/report_model.h"
#include "services/databaseServices.h"

#include <QString>
#include <functional>
#include <memory>

// The day report of a range as the history screen shows it: read from the store a page at a
// time when its rows are asked for, never held whole (a month holds some 225,000 tickets). The
// number of tickets is counted by the store, a day at a time; a page follows the one before it
// through its last key, and a row far from any page read is found through its day's count.
// Until every day is counted it holds the tickets counted so far (at least the first page's).
// Copies share what was read. Rows come in getDayReport's order.
class DayReportPages
{
public:
    // A page: a few screenfuls of the table.
    static constexpr int screenPageRows = 128;
    // Pages kept for a screen: those around the place shown and the ones it came from.
    static constexpr int keptPages = 8;

    DayReportPages(); // no rows
    // The range's first page; the rest are read when asked for. Throws as the queries do.
    static DayReportPages firstPage(const QString &startDate, const QString &endDate,
                                    int pageRows = screenPageRows);

    // The range's tickets: all of them once counted (or when the first page held them all),
    // otherwise those of the first page.
    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    bool isCounted() const;
    // Counts the tickets of the range's next day not yet counted (the first is counted with the
    // first page); false once every day is. Throws as the query does.
    bool countNextDay();
    // Counts every day left.
    void count();

    // Where row `row` is held, its page read first when needed. A page is numbered by the read
    // that brought it, so texts worked out for one order of a page are not taken for another's.
    struct Place
    {
        const DayReportRows *rows = nullptr; // none: the row could not be read
        qsizetype index = 0;
        quint64 page = 0;
    };
    Place locate(qsizetype row) const;
    DayReport at(qsizetype row) const;
    // Told the error of a page that could not be read (while a table paints, perhaps: it should
    // only note it). The rows of that page read as empty while the page is kept.
    void onFailure(std::function<void(const QString &error)> told);

    // The same range and counts with a cache of its own, reading pages of `pageRows` tickets (an
    // export reads every row once, in order). Counts first when not yet counted.
    DayReportPages reader(int pageRows) const;

private:
    struct State;
    std::shared_ptr<State> d;
};
