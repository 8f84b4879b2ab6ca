#pragma once

#include "services/reportViews.h"

#include <QFrame>
#include <QIcon>
#include <QScrollArea>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <functional>

class QVBoxLayout;

// A report table: grey headings on a white heading row, gold lines between rows, rows shaded
// beige and white in turn starting with beige. At least `minWidth` wide when the space allows;
// it stretches its columns over the space available.
class ReportTable : public QTableView
{
    Q_OBJECT
public:
    explicit ReportTable(const report_views::Table &table, QWidget *parent = nullptr,
                         int minStretchWidth = 600);
    QStringList headings() const;
    int rowCount() const;
    QStringList rowTexts(int row) const;
    // Shows other rows (a reload of the same report) in this table.
    void setTable(const report_views::Table &table);

protected:
    void resizeEvent(QResizeEvent *event) override;
    int sizeHintForColumn(int column) const override;

private:
    QStyleOptionViewItem viewOptionsForSizing() const;
    // Columns as wide as their headings and widest texts, then spread over the space.
    void fitColumns(const report_views::Table &table);
    void stretchColumns();

    int m_minStretchWidth;
    int m_naturalWidth = 0;
    QList<int> m_naturalWidths;
};

// A compact card: gold border, faint gold background, curved corners, one line per entry.
class ReportCard : public QFrame
{
    Q_OBJECT
public:
    explicit ReportCard(const report_views::Card &card, QWidget *parent = nullptr);
};

// A vertical list of cards that builds them only as they scroll into view.
class LazyCardList : public QScrollArea
{
    Q_OBJECT
public:
    LazyCardList(int count, std::function<QWidget *(int index)> build, QWidget *parent = nullptr);
    int builtCount() const { return m_built; }
    int count() const { return m_count; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void fill();

    int m_count;
    int m_built = 0;
    std::function<QWidget *(int)> m_build;
    QVBoxLayout *m_column;
};

class CustomToggleButton;
class TextController;

// The status switch of a report list: "Printed", "QR Generated", "Cancelled" over `controller`;
// `onChanged` gets the chosen value.
CustomToggleButton *reportStatusSwitch(TextController *controller,
                                       std::function<void(const QString &)> onChanged,
                                       QWidget *parent = nullptr);

// Paints a scroll area and its content white, like the screen under it.
void whiteBackground(QScrollArea *area);

// The message shown in place of an empty list.
QWidget *noRecordMessage(QWidget *parent = nullptr);

// Small line icons in the accent colour.
QIcon downloadIcon(const QColor &color);
QIcon calendarIcon(const QColor &color);
