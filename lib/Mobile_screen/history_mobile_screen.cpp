/*
 * Builds three tabs in their constructors from the lists they are handed, leaving the conversion
 * of records to report_views. The cash summary makes all its tables at once inside one scroll
 * area, while the day and audit tabs go through showCards, which hands a card-making function to
 * LazyCardList. Each tab shows the no-record message for an empty list; the cash summary keeps its
 * status switch above it.
 */
#include "Mobile_screen/history_mobile_screen.h"

#include "services/reportViews.h"
#include "widgets/customToggleButton.h"
#include "widgets/plainLabel.h"
#include "widgets/reportPieces.h"
#include "widgets/theme.h"

#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QVBoxLayout *plainColumn(QWidget *w)
{
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    return column;
}

// One card per row, built as they scroll into view; the no-record text when there are none.
void showCards(QWidget *tab, int count, std::function<QWidget *(int)> card)
{
    QVBoxLayout *column = plainColumn(tab);
    if (count == 0)
        column->addWidget(noRecordMessage(tab));
    else
        column->addWidget(new LazyCardList(count, std::move(card), tab));
}

} // namespace

CashSummaryTab::CashSummaryTab(const QList<CashSummaryReport> &list,
                               std::function<void(const QString &)> loader, TextController *status,
                               QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CashSummaryTab"));
    auto *outer = plainColumn(this);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *column = plainColumn(content);
    column->setSpacing(20);
    column->addWidget(reportStatusSwitch(status, std::move(loader), content));
    if (list.isEmpty()) {
        column->addWidget(noRecordMessage(content));
    } else {
        for (const report_views::TitledTable &t : report_views::cashSummaryCompactTables(list)) {
            auto *block = new QWidget(content);
            auto *blockColumn = plainColumn(block);
            auto *title = plainLabel(t.title, block);
            title->setObjectName(QStringLiteral("compactTableTitle"));
            title->setFont(theme::font(16, 700));
            blockColumn->addWidget(title);
            auto *table
                = new ReportTable(t.table, block, 100000); // natural width; scrolls sideways
            table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            // With no vertical scroll bar, the table must be tall enough for all its rows. A
            // header of 30 and three rows of 24 give 30 + 3 * 25 + 20 = 125 pixels.
            table->setFixedHeight(
                table->horizontalHeader()->minimumHeight()
                + table->rowCount() * (table->verticalHeader()->defaultSectionSize() + 1) + 20);
            blockColumn->addWidget(table, 0, Qt::AlignLeft);
            column->addWidget(block);
        }
    }
    // Takes the spare height, so short content stays at the top instead of spreading out.
    column->addStretch(1);
    // The scroll area takes ownership of content, which was made without a parent; its layout has
    // to be in place before this call.
    scroll->setWidget(content);
    whiteBackground(scroll);
    outer->addWidget(scroll);
}

DayReportTab::DayReportTab(const DayReportPages &list, const QDateTime &now, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("DayReportTab"));
    // Cards can be made after this constructor has returned, so the lambda holds its own copies of
    // list and now; captured references would dangle.
    showCards(this, int(list.size()), [list, now](int i) {
        return new ReportCard(report_views::dayReportCard(list.at(i), now));
    });
}

AuditReportTab::AuditReportTab(const QList<AuditLogs> &list, const QDateTime &now, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("AuditReportTab"));
    showCards(this, int(list.size()),
              [list, now](int i) { return new ReportCard(report_views::auditCard(list[i], now)); });
}
