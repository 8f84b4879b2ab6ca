#include "widgets/dateRangePicker.h"

#include "platform/clock.h"
#include "widgets/keyboard.h"
#include "widgets/modalDialog.h"
#include "widgets/plainLabel.h"
#include "widgets/theme.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The month arrows of the calendar's title bar: white, on the accent bar.
QIcon whiteArrow(bool forward)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPolygonF chevron = forward
        ? QPolygonF({ QPointF(12, 7), QPointF(21, 16), QPointF(12, 25) })
        : QPolygonF({ QPointF(20, 7), QPointF(11, 16), QPointF(20, 25) });
    p.drawPolyline(chevron);
    return QIcon(pixmap);
}

// Days outside the limits cannot be chosen; they are drawn grey so that they also look it.
void greyDaysOutsideLimits(QCalendarWidget *calendar)
{
    auto apply = [calendar](int year, int month) {
        QTextCharFormat grey;
        grey.setForeground(theme::disabledText());
        const QDate first(year, month, 1);
        for (QDate day = first.addDays(-14); day <= first.addDays(45); day = day.addDays(1)) {
            if (day < calendar->minimumDate() || day > calendar->maximumDate())
                calendar->setDateTextFormat(day, grey);
        }
    };
    apply(calendar->yearShown(), calendar->monthShown());
    QObject::connect(calendar, &QCalendarWidget::currentPageChanged, calendar, apply);
}

struct Step
{
    ModalDialog *dialog;
    QCalendarWidget *calendar;
};

// One dialog of the picker: close button, title, calendar limited to [first, last] and opened
// on `initial`, and the confirming button. finished(1) = confirmed, 0 = cancelled.
Step openStep(QWidget *context, const QString &objectName, const QString &title,
              const QString &buttonText, bool dismissible, QDate first, QDate last, QDate initial)
{
    auto *dialog = new ModalDialog(context, dismissible, 12);
    dialog->setObjectName(objectName);
    QVBoxLayout *body = dialog->body();
    body->setContentsMargins(16, 16, 16, 16);
    body->setSpacing(8);

    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("pickerClose"));
    close->setText(QStringLiteral("\u26A0"));
    close->setToolTip(QStringLiteral("Close"));
    close->setCursor(Qt::PointingHandCursor);
    close->setAutoRaise(true);
    close->setFont(theme::font(20));
    theme::setRole(close, "caption");
    body->addWidget(close, 0, Qt::AlignRight);
    QObject::connect(close, &QToolButton::clicked, dialog, [dialog] { dialog->done(0); });

    auto *heading = plainLabel(title);
    heading->setObjectName(QStringLiteral("pickerTitle"));
    heading->setFont(theme::font(18, QFont::Bold));
    theme::setRole(heading, "title");
    body->addWidget(heading);

    auto *calendar = new QCalendarWidget;
    calendar->setObjectName(QStringLiteral("pickerCalendar"));
    calendar->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // Days are chosen on the month, with the mouse or the arrow keys; typing a date into a pop-up
    // over it is not offered (and Qt's pop-up keeps memory it never frees when the calendar goes
    // while it is shown).
    calendar->setDateEditEnabled(false);
    calendar->setDateRange(first, last);
    calendar->setSelectedDate(initial);
    QPalette palette = calendar->palette();
    palette.setColor(QPalette::Highlight, theme::accent());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    // The calendar draws the days of the months before and after in the disabled text colour:
    // they cannot be chosen here, so they are grey.
    palette.setColor(QPalette::Disabled, QPalette::Text, theme::disabledText());
    calendar->setPalette(palette);
    for (const auto &[name, forward] : { std::pair { "qt_calendar_prevmonth", false },
                                         std::pair { "qt_calendar_nextmonth", true } }) {
        if (auto *arrow = calendar->findChild<QToolButton *>(QLatin1String(name)))
            arrow->setIcon(whiteArrow(forward));
    }
    greyDaysOutsideLimits(calendar);
    body->addWidget(calendar, 1);

    auto *confirm = new QPushButton(buttonText);
    confirm->setObjectName(QStringLiteral("pickerConfirm"));
    confirm->setCursor(Qt::PointingHandCursor);
    confirm->setFont(theme::font(16, QFont::Bold));
    theme::setRole(confirm, "primary");
    body->addWidget(confirm, 0, Qt::AlignHCenter);
    QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog] { dialog->done(1); });
    // The arrow keys move the day; Enter takes it and goes on, as the button does.
    if (auto *days = calendar->findChild<QAbstractItemView *>())
        keyboard::enterClicks(days, confirm);

    dialog->setPanelSize(450, 400);
    dialog->setInitialFocus(calendar);
    return { dialog, calendar };
}

} // namespace

QCoro::Task<std::optional<DateRange>> DateRangePicker::pick(QWidget *context, QDate initialStart,
                                                            QDate initialEnd)
{
    if (!context)
        co_return std::nullopt;
    const QDate today = Clock::current().nowLocal().date();
    const QDate firstDay = today.addDays(-daysBack);
    QPointer<QWidget> guard(context);

    QDate start = initialStart;
    {
        Step step = openStep(context, QStringLiteral("startDateDialog"),
                             QStringLiteral("Select Start Date"), QStringLiteral("Next"),
                             /*dismissible=*/false, firstDay, today, initialStart);
        QCalendarWidget *calendar = step.calendar;
        QObject::connect(calendar, &QCalendarWidget::selectionChanged, step.dialog,
                         [&start, calendar] { start = calendar->selectedDate(); });
        // A day given by the caller outside the limits is shown clamped; that is what "Next" takes.
        start = step.calendar->selectedDate();
        const int confirmed = co_await qCoro(step.dialog, &ModalDialog::finished);
        if (confirmed != 1 || !guard)
            co_return std::nullopt;
    }

    QDate end = initialEnd;
    {
        Step step
            = openStep(context, QStringLiteral("endDateDialog"), QStringLiteral("Select End Date"),
                       QStringLiteral("Submit"), /*dismissible=*/true, start, today, initialEnd);
        QCalendarWidget *calendar = step.calendar;
        QObject::connect(calendar, &QCalendarWidget::selectionChanged, step.dialog,
                         [&end, calendar] { end = calendar->selectedDate(); });
        end = step.calendar->selectedDate();
        const int confirmed = co_await qCoro(step.dialog, &ModalDialog::finished);
        if (confirmed != 1 || !guard)
            co_return std::nullopt;
    }
    co_return DateRange { start, end };
}
