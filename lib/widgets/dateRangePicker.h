#pragma once

#include <QCoro/QCoroTask>
#include <QDate>
#include <optional>

class QWidget;

struct DateRange
{
    QDate start;
    QDate end;
    bool operator==(const DateRange &) const = default;
};

// The two-step date-range picker: "Select Start Date" (days from 30 days ago to today; "Next";
// a tap outside does nothing) then "Select End Date" (days from the chosen start to today;
// "Submit"; a tap outside cancels). The close button of either dialog cancels. Returns the
// confirmed range, or nothing when either step was cancelled.
class DateRangePicker
{
public:
    static constexpr int daysBack = 30;

    static QCoro::Task<std::optional<DateRange>> pick(QWidget *context, QDate initialStart,
                                                      QDate initialEnd);
};
