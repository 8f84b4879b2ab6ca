#include "widgets/ticketCard.h"

#include "services/qrSymbol.h"
#include "utils/textFormats.h"
#include "widgets/theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kMargin = 9; // around the content
constexpr int kSpacing = 6; // between lines, and around the QR symbol
constexpr int kColumnGap = 12; // at least, between a caption and its value
constexpr int kQrBox = 80; // the symbol (60) with its quiet zone (10 on each side)
constexpr int kQrQuiet = 10;
} // namespace

TicketCard::TicketCard(const TicketPage &page, bool desktop, QWidget *parent)
    : QWidget(parent)
    , m_ticketNo(page.ticketNo)
    , m_qrText(page.qrText)
    , m_desktop(desktop)
{
    setObjectName(QStringLiteral("ticketCard"));
    // The application's style gives the family; the sizes and weights are the card's own. Both
    // settled now, so the card is measured as it will be painted.
    ensurePolished();
    m_normal = theme::font(13).resolve(font());
    m_bold = theme::font(13, QFont::Bold).resolve(font());
    m_number = theme::font(12, desktop ? QFont::Normal : QFont::Bold).resolve(font());
    setProperty("ticketNo", page.ticketNo);
    setProperty("qrText", page.qrText);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    const QString rupee = desktop ? QStringLiteral("₹ ") : QStringLiteral("₹");
    struct Text
    {
        const char *wide;
        const char *compact;
        QString value;
        bool bold;
    };
    const Text texts[] = {
        { "Visit Date:", "Visit Date", page.visitDateText(), false },
        { "Visitor Type:", "Visitor Type", page.visitorType, false },
        { "Ticket Type:", "Ticket Type", page.ticketType, false },
        { "Monument Name:", "Monument Name", page.monumentName, false },
        { "ZOR Fee:", "ZOR", rupee + QString::number(page.fees.base), false },
        { "MSM Fee:", "MSM", rupee + realText(page.fees.msm), false },
        { "AC Fee:", "AC", rupee + realText(page.fees.ac), false },
        { "LDA Fee:", "LDA", rupee + realText(page.fees.lda), false },
        { "Total Fee:", "Total ", rupee + realText(page.total()), true },
    };
    for (const Text &t : texts) {
        m_lines.append({ QLatin1String(desktop ? t.wide : t.compact), t.value, t.bold });
        const QFontMetrics metrics(t.bold ? m_bold : m_normal);
        m_lineHeight = std::max(m_lineHeight, metrics.height());
        m_captionWidth
            = std::max(m_captionWidth, metrics.horizontalAdvance(m_lines.last().caption));
        m_valueWidth = std::max(m_valueWidth, metrics.horizontalAdvance(t.value));
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int TicketCard::linesHeight() const
{
    return int(m_lines.size()) * m_lineHeight + int(m_lines.size() - 1) * kSpacing;
}

QSize TicketCard::minimumSizeHint() const
{
    const int numberWidth = QFontMetrics(m_number).horizontalAdvance(m_ticketNo);
    const int width = std::max({ m_captionWidth + kColumnGap + m_valueWidth, kQrBox, numberWidth })
        + 2 * kMargin;
    const int height = kMargin + linesHeight() + kSpacing + kQrBox + kSpacing
        + QFontMetrics(m_number).height() + kMargin;
    return { width, height };
}

QSize TicketCard::sizeHint() const
{
    return minimumSizeHint();
}

QList<TicketCard::Placed> TicketCard::placeLines() const
{
    QList<Placed> placed;
    const int inner = width() - 2 * kMargin;
    // The captions keep their width; a value too long for what is left is cut at its end.
    const int captionWidth = std::min(m_captionWidth, inner);
    const int valueLeft = kMargin + captionWidth + kColumnGap;
    const int valueWidth = std::max(0, kMargin + inner - valueLeft);
    int y = kMargin;
    for (const Line &line : m_lines) {
        const QFontMetrics metrics(line.bold ? m_bold : m_normal);
        const int wanted = std::min(metrics.horizontalAdvance(line.value), valueWidth);
        placed.append({ QRect(kMargin, y, captionWidth, m_lineHeight),
                        QRect(kMargin + inner - wanted, y, wanted, m_lineHeight) });
        y += m_lineHeight + kSpacing;
    }
    return placed;
}

QRect TicketCard::qrRect() const
{
    return QRect((width() - kQrBox) / 2, kMargin + linesHeight() + kSpacing, kQrBox, kQrBox);
}

QRect TicketCard::ticketNoRect() const
{
    const QFontMetrics metrics(m_number);
    const int w = std::min(metrics.horizontalAdvance(m_ticketNo), width() - 2 * kMargin);
    return QRect((width() - w) / 2, qrRect().bottom() + 1 + kSpacing, w, metrics.height());
}

QList<QRect> TicketCard::textRects() const
{
    QList<QRect> rects;
    for (const Placed &p : placeLines())
        rects << p.caption << p.value;
    rects << ticketNoRect();
    return rects;
}

void TicketCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!m_desktop) {
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath outline;
        outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(outline, Qt::white);
        painter.setPen(QPen(theme::secondaryGold(), 1));
        painter.drawPath(outline);
        painter.setRenderHint(QPainter::Antialiasing, false);
    }
    painter.setPen(palette().color(QPalette::WindowText));
    const QList<Placed> placed = placeLines();
    // A text is cut at its end only when it is wider than its place.
    const auto fitted = [](const QFontMetrics &metrics, const QString &text, int width) {
        return metrics.horizontalAdvance(text) <= width
            ? text
            : metrics.elidedText(text, Qt::ElideRight, width);
    };
    const int valueRight = width() - kMargin;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const Line &line = m_lines[i];
        const QFont &font = line.bold ? m_bold : m_normal;
        painter.setFont(font);
        const QFontMetrics metrics(font);
        const QRect caption = placed[i].caption;
        painter.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter,
                         fitted(metrics, line.caption, caption.width()));
        const int valueLeft = caption.right() + 1 + kColumnGap;
        const QRect value(valueLeft, caption.top(), std::max(0, valueRight - valueLeft + 1),
                          caption.height());
        painter.drawText(value, Qt::AlignRight | Qt::AlignVCenter,
                         fitted(metrics, line.value, value.width()));
    }
    const QRect qr = qrRect().adjusted(kQrQuiet, kQrQuiet, -kQrQuiet, -kQrQuiet);
    try {
        QrSymbol::of(m_qrText)->draw(painter, qr);
    } catch (const std::exception &) {
        // An unencodable text leaves the square blank; the ticket's number is still shown.
    }
    painter.setFont(m_number);
    const QRect number = ticketNoRect();
    const QRect row(kMargin, number.top(), width() - 2 * kMargin, number.height());
    painter.drawText(row, Qt::AlignHCenter | Qt::AlignVCenter,
                     fitted(QFontMetrics(m_number), m_ticketNo, row.width()));
}
