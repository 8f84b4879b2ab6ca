/*
 * Builds the parts of the report screens: a table, cards, a list that makes its cards on demand,
 * icons and a status switch. The table view reads its texts through a model that holds a copy of
 * the report, and a delegate shades the rows. Column widths are found in two steps: the natural
 * widths are measured when a table is set, then spread over the space, which is done again at each
 * resize. The card list calls its builder from fill(), which runs whenever the scroll position,
 * the scroll range or the size changes.
 */
#include "widgets/reportPieces.h"

#include "widgets/customToggleButton.h"
#include "widgets/displayPieces.h"
#include "widgets/plainLabel.h"
#include "widgets/theme.h"

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Rows shaded beige and white in turn, beige first, with a thin gold line under each.
class ShadedRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The order matters: the shading goes under the text, and the line comes last so that neither
    // covers it. Shading and line use the full cell, so they join up across the row, while only
    // the text is inset.
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        painter->fillRect(option.rect,
                          index.row() % 2 == 0 ? theme::lightBeige() : QColor(Qt::white));
        QStyleOptionViewItem inner(option);
        inner.rect = option.rect.adjusted(8, 0, -8, 0);
        inner.palette.setColor(QPalette::Text, Qt::black);
        QStyledItemDelegate::paint(painter, inner, index);
        painter->setPen(theme::secondaryGold());
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The 16 is the two 8-pixel insets that paint() takes from the width, so the two must
        // change together. The 12 is spare height: a text of 50 by 20 asks for a cell of 66 by 32.
        return QStyledItemDelegate::sizeHint(option, index) + QSize(16, 12);
    }
};

} // namespace

// The cells of a report table, read straight from its texts: no item per cell, so a month of
// tickets stays cheap to show.
class ReportTableModel : public QAbstractTableModel
{
public:
    ReportTableModel(report_views::Table table, QObject *parent)
        : QAbstractTableModel(parent)
        , m_table(std::move(table))
    {
    }
    // New cells in the same view. The old table (a month of records, perhaps) is let go only once
    // the events already waiting are served, the paint of the new rows among them: the operator
    // does not wait for it.
    void setTable(report_views::Table table)
    {
        beginResetModel();
        // The swap happens between beginResetModel() and endResetModel(), so the view drops what
        // it knows of the old rows before it reads the new ones. The old table is moved aside,
        // which is cheap; freeing its texts is the slow part.
        m_retired.push_back(std::exchange(m_table, std::move(table)));
        endResetModel();
        QCoreApplication::postEvent(this, new QEvent(retireEvent()), Qt::LowEventPriority);
    }
    // Each setTable() adds one retired table and posts one event, and each event frees the oldest.
    // Two quick reloads therefore queue two events, and the list is empty once both are served.
    bool event(QEvent *event) override
    {
        if (event->type() != retireEvent())
            return QAbstractTableModel::event(event);
        if (!m_retired.empty())
            m_retired.erase(m_retired.begin());
        return true;
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        // A valid parent is a cell, and cells have no children here; Qt expects 0 for them in a
        // flat table.
        return parent.isValid() ? 0 : int(m_table.rowCount());
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_table.headers.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return {};
        // Each value stands centred under its centred heading.
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        if (role != Qt::DisplayRole)
            return {};
        return m_table.text(index.row(), index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // The row header is hidden by the view, so only horizontal headings are answered. The
        // bounds check keeps a section past the last heading from indexing the list.
        if (orientation != Qt::Horizontal || section < 0 || section >= m_table.headers.size())
            return {};
        const bool emphasised = section == m_table.emphasisedColumn;
        switch (role) {
        case Qt::DisplayRole:
            return m_table.headers[section];
        case Qt::TextAlignmentRole:
            return int(Qt::AlignCenter);
        case Qt::FontRole:
            return theme::font(16, emphasised ? 700 : 600);
        case Qt::ForegroundRole:
            return emphasised ? theme::accent() : theme::mutedGrey();
        default:
            return {};
        }
    }

private:
    static QEvent::Type retireEvent()
    {
        // Registered on the first call and kept: setTable() and event() must see the same number,
        // and registering again would give a new one.
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }

    report_views::Table m_table;
    std::vector<report_views::Table> m_retired;
};

ReportTable::ReportTable(const report_views::Table &table, QWidget *parent, int minStretchWidth)
    : QTableView(parent)
    , m_minStretchWidth(minStretchWidth)
{
    setObjectName(QStringLiteral("reportTable"));
    // The model and the delegate have to be in place before the row height is taken further down,
    // because that measures the first cell through both.
    setModel(new ReportTableModel(table, this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setShowGrid(false);
    setItemDelegate(new ShadedRowDelegate(this));
    verticalHeader()->hide();
    theme::setRole(this, "reportTable");
    // One height for every row, from the delegate; measuring each row would visit them all.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(
        itemDelegate()->sizeHint(viewOptionsForSizing(), model()->index(0, 0)).height());
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents); // no empty area under the rows
    fitColumns(table);
}

void ReportTable::setTable(const report_views::Table &table)
{
    // The cast holds because the constructor installs this model; giving the view another model
    // would break it. The reset must come before fitColumns(), which measures the cells the model
    // now holds.
    static_cast<ReportTableModel *>(model())->setTable(table);
    fitColumns(table);
}

void ReportTable::fitColumns(const report_views::Table &table)
{
    // This asks sizeHintForColumn() for the texts and the header for the headings. The widths are
    // recorded before any stretching, so that later resizes start from them and do not add spare
    // width on top of spare width.
    resizeColumnsToContents();
    m_naturalWidths.clear();
    m_naturalWidth = 0;
    for (int c = 0; c < table.headers.size(); ++c) {
        m_naturalWidths << columnWidth(c);
        m_naturalWidth += columnWidth(c);
    }
    // One heading with a line break makes the whole heading row taller; the headings are joined
    // just to search them all at once.
    horizontalHeader()->setMinimumHeight(table.headers.join(QString()).contains('\n') ? 64 : 44);
    stretchColumns();
}

int ReportTable::sizeHintForColumn(int column) const
{
    // Measuring a cell lays its text out, and a thousand rows of it cost more than reading a
    // day's report from the store. The first hundred rows are looked through for the longest
    // texts, and only those few are measured.
    constexpr int scanned = 100;
    // More than one is measured because the text with the most characters is not always the
    // widest: in a proportional font "WWW" can be wider than "iiiii".
    constexpr int measured = 3;
    const int rows = std::min(model()->rowCount(), scanned);
    std::vector<std::pair<qsizetype, int>> longest; // (length, row), longest first
    for (int row = 0; row < rows; ++row) {
        const qsizetype length = model()->index(row, column).data().toString().size();
        // Finds the first shorter entry, so the list stays sorted and equal lengths keep the
        // earlier row in front. Lengths 5, 9, 7, 9, 8 in rows 0 to 4 leave rows 1, 3 and 4. When
        // nothing is shorter and three are held, the position is 3 and the row is skipped.
        const auto at = std::find_if(longest.begin(), longest.end(),
                                     [length](const auto &entry) { return entry.first < length; });
        if (at - longest.begin() < measured) {
            longest.insert(at, { length, row });
            if (longest.size() > size_t(measured))
                longest.pop_back();
        }
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    int hint = 0;
    for (const auto &[length, row] : longest) {
        const QModelIndex index = model()->index(row, column);
        hint = std::max(hint, itemDelegateForIndex(index)->sizeHint(option, index).width());
    }
    return showGrid() ? hint + 1 : hint;
}

QStyleOptionViewItem ReportTable::viewOptionsForSizing() const
{
    QStyleOptionViewItem option;
    option.initFrom(this);
    // initFrom() fills only the general style fields; the item font is a separate field and has to
    // be set for the text to be measured in the table's font.
    option.font = font();
    return option;
}

int ReportTable::rowCount() const
{
    return model()->rowCount();
}

QStringList ReportTable::headings() const
{
    QStringList out;
    for (int c = 0; c < model()->columnCount(); ++c)
        out << model()->headerData(c, Qt::Horizontal).toString();
    return out;
}

QStringList ReportTable::rowTexts(int row) const
{
    QStringList out;
    for (int c = 0; c < model()->columnCount(); ++c)
        out << model()->index(row, c).data().toString();
    return out;
}

void ReportTable::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    stretchColumns();
}

void ReportTable::stretchColumns()
{
    // As wide as the space when that is wide enough for every heading, the natural width
    // (scrolling sideways) otherwise.
    const int space = viewport()->width();
    const int columns = int(m_naturalWidths.size());
    // The test for no columns also guards the division below.
    if (space < std::max(m_minStretchWidth, m_naturalWidth) || columns == 0)
        return;
    // Share the spare width out evenly over the natural column widths.
    const int extra = (space - m_naturalWidth) / columns;
    // Natural widths of 100, 200 and 300 in a space of 700 get 100 / 3 = 33 more each: 133, 233
    // and 333. The pixel left over by the whole-number division stays unused at the right.
    for (int c = 0; c < columns; ++c)
        setColumnWidth(c, m_naturalWidths[c] + extra);
}

// The area must already have its content widget, since area->widget() is used without a check.
// Without auto-fill a plain widget does not paint its palette's background, so setting the colours
// alone would not be enough.
void whiteBackground(QScrollArea *area)
{
    for (QWidget *w : { static_cast<QWidget *>(area), area->viewport(), area->widget() }) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, Qt::white);
        pal.setColor(QPalette::Base, Qt::white);
        w->setPalette(pal);
        w->setAutoFillBackground(true);
    }
}

ReportCard::ReportCard(const report_views::Card &card, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("reportCard"));
    theme::setRole(this, "reportCard");
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 0);
    column->setSpacing(0);
    for (const report_views::CardLine &line : card) {
        // A line with a second label becomes one row with two label and value pairs; without it,
        // value2 is not shown.
        if (line.label2)
            column->addWidget(
                new TwoColumnRow(line.label1, line.value1, *line.label2, line.value2, this));
        else
            column->addWidget(new TicketRow(line.label1, line.value1, this));
    }
}

LazyCardList::LazyCardList(int count, std::function<QWidget *(int)> build, QWidget *parent)
    : QScrollArea(parent)
    , m_count(count)
    , m_build(std::move(build))
{
    setObjectName(QStringLiteral("cardList"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(12, 0, 12, 0);
    m_column->setSpacing(0);
    // The stretch takes up the space under the last card, so a short list stays at the top. fill()
    // counts on it being the last item of the column.
    m_column->addStretch(1);
    setWidget(content);
    whiteBackground(this);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { fill(); });
    // New cards make the content taller and so change the range, which calls fill() again with the
    // laid-out height. This ends when enough is built or no cards are left.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { fill(); });
}

void LazyCardList::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    fill();
}

void LazyCardList::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    fill();
}

// Cards are built in rising order, once for each index, and are kept after they scroll out of
// view.
void LazyCardList::fill()
{
    // Build while the built cards end less than one screen below the visible part.
    QScrollBar *bar = verticalScrollBar();
    const int wanted = bar->value() + 2 * viewport()->height();
    // Scrolled to 300 in a viewport 500 high, wanted is 300 + 1000 = 1300. With 1000 built and
    // slots 200 high, two more are made, reaching 1400.
    int builtHeight = widget()->sizeHint().height();
    while (m_built < m_count && builtHeight < wanted) {
        auto *slot = new QWidget(widget());
        auto *pad = new QVBoxLayout(slot);
        pad->setContentsMargins(0, 8, 0, 8); // 8 above and below each card
        pad->addWidget(m_build(m_built));
        // Inserted just before the closing stretch, which keeps the cards in index order.
        m_column->insertWidget(m_column->count() - 1, slot);
        ++m_built;
        // The slot's own hint is added up, so the whole content need not be measured again for
        // each card.
        builtHeight += slot->sizeHint().height();
    }
}

QWidget *noRecordMessage(QWidget *parent)
{
    auto *label = plainLabel(report_views::noRecordText(), parent);
    label->setObjectName(QStringLiteral("noRecord"));
    label->setAlignment(Qt::AlignCenter);
    label->setFont(theme::font(18, 600));
    theme::setRole(label, "title");
    return label;
}

namespace {

// The callback draws in a square of 48 by 48 with the pen already set, and it runs before this
// returns, so it may refer to the caller's locals.
QIcon drawnIcon(const QColor &color, const std::function<void(QPainter &)> &draw)
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    draw(p);
    return QIcon(pixmap);
}

} // namespace

QIcon downloadIcon(const QColor &color)
{
    return drawnIcon(color, [](QPainter &p) {
        p.drawLine(24, 6, 24, 30);
        p.drawPolyline(QPolygon({ QPoint(14, 21), QPoint(24, 31), QPoint(34, 21) }));
        p.drawPolyline(QPolygon({ QPoint(8, 32), QPoint(8, 41), QPoint(40, 41), QPoint(40, 32) }));
    });
}

QIcon calendarIcon(const QColor &color)
{
    return drawnIcon(color, [](QPainter &p) {
        p.drawRoundedRect(QRectF(7, 10, 34, 31), 3, 3);
        p.drawLine(7, 19, 41, 19);
        p.drawLine(16, 5, 16, 13);
        p.drawLine(32, 5, 32, 13);
        // The round cap turns each point into a dot as wide as the pen, 4 pixels: three columns by
        // two rows, six dots for the days.
        for (int x : { 15, 24, 33 })
            for (int y : { 26, 34 })
                p.drawPoint(x, y);
    });
}

CustomToggleButton *reportStatusSwitch(TextController *controller,
                                       std::function<void(const QString &)> onChanged,
                                       QWidget *parent)
{
    // The choices follow the order of report_views::statusOptions(), so a status added there
    // appears here without a change.
    QList<CustomToggleButtonMenu> options;
    for (const report_views::StatusOption &o : report_views::statusOptions())
        options.append({ o.value, o.label });
    auto *toggle = new CustomToggleButton(QString(), 1, options, controller, std::move(onChanged),
                                          false, parent);
    toggle->setObjectName(QStringLiteral("statusSwitch"));
    return toggle;
}
