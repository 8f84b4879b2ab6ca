/*
 * Small widgets and helper functions for display: text rows, a dotted rule, banners, a spinner and
 * a check badge. The painted widgets work out their shapes from their current size and a few
 * stored numbers, so they can be redrawn at any moment. Both kinds of ticket row fill their
 * columns through one helper. The spinner's animation stores an angle and asks for a repaint, and
 * it runs only between the show and hide events.
 */
#include "widgets/displayPieces.h"

#include "widgets/plainLabel.h"
#include "widgets/theme.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

DottedLine::DottedLine(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dottedLine"));
    setFixedHeight(2);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DottedLine::paintEvent(QPaintEvent *)
{
    // A width below 4 gives no squares, and 4 to 7 gives one, for which the gap stays 0 instead of
    // dividing by zero. At width 100 there are 25 squares with a gap of 98 / 24, about 4.08, so
    // the last one covers 98 to 100.
    const int n = dotCount();
    if (n == 0)
        return;
    QPainter painter(this);
    // Evenly spread: the first square at the left edge, the last at the right edge.
    const double gap = n > 1 ? double(width() - 2) / (n - 1) : 0;
    for (int i = 0; i < n; ++i)
        painter.fillRect(QRectF(i * gap, 0, 2, 2), theme::secondaryGold());
}

namespace {
void fillTicketRow(QVBoxLayout *layout, const QString &label, const QString &value)
{
    layout->setContentsMargins(0, 0, 0, 12);
    layout->setSpacing(4);
    auto *l = plainLabel(label);
    l->setObjectName(QStringLiteral("rowLabel"));
    l->setFont(theme::font(12));
    l->setWordWrap(true);
    auto *v = plainLabel(value);
    v->setObjectName(QStringLiteral("rowValue"));
    v->setFont(theme::font(14, QFont::DemiBold));
    theme::setRole(v, "value");
    v->setWordWrap(true);
    layout->addWidget(l);
    layout->addWidget(v);
}
} // namespace

TicketRow::TicketRow(const QString &label, const QString &value, QWidget *parent)
    : QWidget(parent)
{
    fillTicketRow(new QVBoxLayout(this), label, value);
}

TwoColumnRow::TwoColumnRow(const QString &label1, const QString &value1, const QString &label2,
                           const QString &value2, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 12);
    row->setSpacing(16);
    for (const auto &[label, value] :
         { std::pair { label1, value1 }, std::pair { label2, value2 } }) {
        auto *half = new QWidget(this);
        auto *column = new QVBoxLayout(half);
        fillTicketRow(column, label, value);
        // This must follow fillTicketRow(), which sets a bottom margin of 12. The outer row
        // already has that margin, and keeping both would leave 24 below.
        column->setContentsMargins(0, 0, 0, 0);
        row->addWidget(half, 1);
    }
}

QLabel *label(const QString &text, double size, int weight, const QString &name)
{
    auto *l = plainLabel(text);
    l->setFont(theme::font(size, weight));
    if (!name.isEmpty())
        l->setObjectName(name);
    return l;
}

QLabel *pictureBanner(const QString &asset, int height)
{
    auto *label = plainLabel();
    label->setPixmap(QPixmap(QStringLiteral(":/lib/assets/") + asset));
    label->setScaledContents(true);
    label->setFixedHeight(height);
    // Without an explicit minimum the label would insist on the picture's own width and keep the
    // page from getting narrower. It has to be 1, as Qt takes 0 to mean that no minimum is set.
    label->setMinimumWidth(1);
    return label;
}

BannerPage bannerPage(const QString &objectName)
{
    // The page has no parent yet, so it belongs to the caller until it is put into a layout or
    // given a parent.
    auto *page = new QWidget;
    page->setObjectName(objectName);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 12);
    column->addWidget(pictureBanner(QStringLiteral("peldor.png"), 80));
    return { page, column };
}

void replaceInLayout(QBoxLayout *layout, QPointer<QWidget> &current, QWidget *fresh, int index,
                     int stretch)
{
    // `current` is null on first use or when its widget has already been destroyed; then there is
    // nothing to take out. Leaving the layout does not hide a widget, so without hide() the old
    // one would stay painted until its deletion.
    if (current) {
        layout->removeWidget(current);
        current->hide();
        current->deleteLater();
    }
    current = fresh;
    // The old widget is already out, so `index` counts the items that remain.
    layout->insertWidget(index, fresh, stretch);
}

BusySpinner::BusySpinner(int diameter, QWidget *parent)
    : QWidget(parent)
    , m_turn(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("busySpinner"));
    setFixedSize(diameter, diameter);
    // The arc looks the same at 0 and 360 degrees, so the endless loop wraps without a visible
    // jump.
    m_turn->setStartValue(0);
    m_turn->setEndValue(360);
    m_turn->setDuration(1000);
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_angle = value.toInt();
        update();
    });
}

void BusySpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_turn->start();
}

void BusySpinner::hideEvent(QHideEvent *event)
{
    // A hidden spinner would otherwise go on asking for repaints. The next start() begins again at
    // 0.
    m_turn->stop();
    QWidget::hideEvent(event);
}

void BusySpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The ring is inset by a whole pen width, which leaves room for the half of the stroke that
    // falls outside it. At diameter 48 the pen is 4.8 and the ring runs from 4.8 to 43.2.
    const qreal pen = width() / 10.0;
    const QRectF ring = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    painter.setPen(QPen(theme::lightBeige(), pen));
    painter.drawEllipse(ring);
    painter.setPen(QPen(theme::accent(), pen, Qt::SolidLine, Qt::RoundCap));
    // Qt counts angles anticlockwise in sixteenths of a degree; the arc turns clockwise.
    painter.drawArc(ring, -m_angle * 16, 270 * 16);
}

CheckBadge::CheckBadge(int markSize, QWidget *parent)
    : QWidget(parent)
    , m_mark(markSize)
{
    setObjectName(QStringLiteral("checkBadge"));
    // The circle leaves room round the mark.
    const int diameter = qRound(markSize * 10 / 7.0);
    setFixedSize(diameter, diameter);
}

void CheckBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::successGreen());
    painter.drawEllipse(QRectF(rect()));
    // The tick spans m_mark pixels from the tip of the short stroke to the tip of the long one,
    // round caps included.
    const qreal pen = m_mark / 8.0;
    // The round caps add half a pen at each end, so the path is one pen shorter than the mark. For
    // a mark of 70 on a circle of 100, the pen is 8.75, the span 61.25 and the left tip at x
    // 19.375. The tick is 0.72 of the span high, which is why the vertical centring uses that
    // factor.
    const qreal span = m_mark - pen;
    const QPointF origin((width() - span) / 2.0, (height() - span * 0.72) / 2.0);
    QPainterPath tick;
    tick.moveTo(origin + QPointF(0, span * 0.40));
    tick.lineTo(origin + QPointF(span * 0.36, span * 0.72));
    tick.lineTo(origin + QPointF(span, 0));
    painter.setPen(QPen(Qt::white, pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
}
