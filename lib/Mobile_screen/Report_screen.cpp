/*
 * Builds three report tabs through one shared layout function, fillTab. Each constructor adds just
 * its object name and the report_views function that turns one of its records into a card. The
 * loader and the status controller go to the switch at the top, while the records feed the cards
 * below it.
 */
#include "Mobile_screen/Report_screen.h"

#include "services/reportViews.h"
#include "widgets/customToggleButton.h"
#include "widgets/reportPieces.h"

#include <QVBoxLayout>

namespace {

template <typename T, typename CardOf>
void fillTab(QWidget *tab, const QList<T> &list, std::function<void(const QString &)> loader,
             TextController *status, CardOf cardOf)
{
    auto *column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Added before the list is tested, so a tab without records still offers the switch.
    column->addWidget(reportStatusSwitch(status, std::move(loader), tab));
    column->addSpacing(10);
    if (list.isEmpty()) {
        column->addWidget(noRecordMessage(tab));
        column->addStretch(1);
        return;
    }
    // The lambda holds its own copy of the list because cards are built after the constructor has
    // returned; QList shares its data, so the copy is cheap. Stretch 1 gives the cards the height
    // left below the switch.
    column->addWidget(new LazyCardList(
                          int(list.size()),
                          [list, cardOf](int i) { return new ReportCard(cardOf(list[i])); }, tab),
                      1);
}

} // namespace

CounterReportTab::CounterReportTab(const QList<CounterReport> &list,
                                   std::function<void(const QString &)> loader,
                                   TextController *status, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CounterReportTab"));
    fillTab(this, list, std::move(loader), status, &report_views::counterCard);
}

UserReportTab::UserReportTab(const QList<UserReport> &list,
                             std::function<void(const QString &)> loader, TextController *status,
                             QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("UserReportTab"));
    fillTab(this, list, std::move(loader), status, &report_views::userCard);
}

SyncingReportTab::SyncingReportTab(const QList<SyncReport> &list,
                                   std::function<void(const QString &)> loader,
                                   TextController *status, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SyncingReportTab"));
    fillTab(this, list, std::move(loader), status, &report_views::syncCard);
}
