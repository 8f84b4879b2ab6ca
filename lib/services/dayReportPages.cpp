#include "services/dayReportPages.h"

#include "utils/textFormats.h"

#include <QDate>
#include <algorithm>
#include <map>
#include <stdexcept>
#include <vector>

struct DayReportPages::State
{
    QString start;
    QString end;
    int pageRows = screenPageRows;
    int kept = keptPages;
    // The range is counted a day at a time (in one piece when it is not a range of whole days).
    QDate firstDay;
    int slices = 1;
    int countedSlices = 0;
    qsizetype countedRows = 0;
    qsizetype firstPageRows = 0;
    bool counted() const { return countedSlices >= slices; }
    qsizetype size() const
    {
        return counted() ? countedRows : std::max(countedRows, firstPageRows);
    }
    // Each counted day and the row its first ticket is at, in day order.
    struct Day
    {
        QVariant day;
        qsizetype firstRow = 0;
    };
    std::vector<Day> days;
    struct Page
    {
        qsizetype number = 0;
        DayReportRows rows;
        quint64 serial = 0;
        quint64 used = 0;
    };
    std::vector<Page> pages;
    // The last key of each page read: the next page starts after it.
    std::map<qsizetype, DatabaseService::DayReportKey> lastKeys;
    quint64 serials = 0;
    quint64 uses = 0;
    // A screen paints empty cells for a page it could not read and says so once; an export fails.
    bool raises = false;
    std::function<void(const QString &)> told;

    DatabaseService::DayReportKey firstKey() const { return { start }; }

    // The key just before the page's first row, found through its day's count when the page
    // before it was not read.
    std::optional<DatabaseService::DayReportKey> keyBefore(qsizetype number) const
    {
        if (number == 0)
            return firstKey();
        if (const auto found = lastKeys.find(number - 1); found != lastKeys.end())
            return found->second;
        const qsizetype before = number * pageRows - 1;
        const auto day
            = std::upper_bound(days.begin(), days.end(), before,
                               [](qsizetype row, const Day &d) { return row < d.firstRow; });
        if (day == days.begin())
            return std::nullopt;
        const Day &in = *std::prev(day);
        return DatabaseService::instance().getDayReportKeyAt(in.day, before - in.firstRow);
    }

    Page &read(qsizetype number)
    {
        Page page { number, {}, ++serials, 0 };
        try {
            const std::optional<DatabaseService::DayReportKey> after = keyBefore(number);
            if (after) {
                const DatabaseService::DayReportKey last
                    = DatabaseService::instance().appendDayReportPage(page.rows, end, *after,
                                                                      pageRows);
                if (page.rows.size() == pageRows)
                    lastKeys[number] = last;
            }
        } catch (const std::exception &e) {
            if (raises)
                throw;
            if (told)
                told(QString::fromUtf8(e.what()));
            page.rows = {};
        }
        if (int(pages.size()) >= kept) {
            const auto oldest
                = std::min_element(pages.begin(), pages.end(),
                                   [](const Page &a, const Page &b) { return a.used < b.used; });
            pages.erase(oldest);
        }
        pages.push_back(std::move(page));
        return pages.back();
    }

    void countSlice()
    {
        if (counted())
            return;
        const int i = countedSlices;
        const bool last = i == slices - 1;
        const QString from = i == 0 ? start : dayText(firstDay.addDays(i));
        const QString to = last ? end : dayText(firstDay.addDays(i + 1));
        for (const DatabaseService::DayReportDay &day :
             DatabaseService::instance().getDayReportDays(from, to, last)) {
            days.push_back({ day.day, countedRows });
            countedRows += qsizetype(day.tickets);
        }
        ++countedSlices;
    }

    Page &pageOf(qsizetype number)
    {
        for (Page &page : pages)
            if (page.number == number)
                return page;
        return read(number);
    }
};

DayReportPages::DayReportPages()
    : d(std::make_shared<State>())
{
}

DayReportPages DayReportPages::firstPage(const QString &startDate, const QString &endDate,
                                         int pageRows)
{
    DayReportPages pages;
    State &s = *pages.d;
    s.start = startDate;
    s.end = endDate;
    s.pageRows = std::max(1, pageRows);
    const QDate first = QDate::fromString(startDate, Qt::ISODate);
    const QDate last = QDate::fromString(endDate, Qt::ISODate);
    s.firstDay = first;
    s.slices = first.isValid() && last.isValid() && last > first ? int(first.daysTo(last)) + 1 : 1;
    s.raises = true; // the load itself fails, as getDayReport would
    s.firstPageRows = s.read(0).rows.size();
    if (s.firstPageRows < s.pageRows) {
        // The page holds the whole range.
        s.countedSlices = s.slices;
        s.countedRows = s.firstPageRows;
    } else {
        // The first day at once: a day's report is complete when first shown.
        s.countSlice();
    }
    s.raises = false;
    return pages;
}

qsizetype DayReportPages::size() const
{
    return d->size();
}

bool DayReportPages::isCounted() const
{
    return d->counted();
}

bool DayReportPages::countNextDay()
{
    d->countSlice();
    return !d->counted();
}

void DayReportPages::count()
{
    while (countNextDay()) { }
}

DayReportPages::Place DayReportPages::locate(qsizetype row) const
{
    State &s = *d;
    if (row < 0 || row >= s.size())
        return {};
    State::Page &page = s.pageOf(row / s.pageRows);
    page.used = ++s.uses;
    const qsizetype index = row - page.number * s.pageRows;
    if (index >= page.rows.size()) {
        // Fewer tickets than counted: some were deleted since.
        if (s.raises)
            throw DatabaseError("the day report changed while it was read");
        return {};
    }
    return { &page.rows, index, page.serial };
}

DayReport DayReportPages::at(qsizetype row) const
{
    const Place place = locate(row);
    return place.rows ? place.rows->at(place.index) : DayReport(DayReport::Fields {});
}

void DayReportPages::onFailure(std::function<void(const QString &)> told)
{
    d->told = std::move(told);
}

DayReportPages DayReportPages::reader(int pageRows) const
{
    DayReportPages copy;
    State &s = *copy.d;
    s.start = d->start;
    s.end = d->end;
    s.firstDay = d->firstDay;
    s.slices = d->slices;
    s.countedSlices = d->countedSlices;
    s.countedRows = d->countedRows;
    s.firstPageRows = d->firstPageRows;
    s.days = d->days;
    s.pageRows = std::max(1, pageRows);
    s.kept = 1;
    s.raises = true;
    copy.count();
    return copy;
}
