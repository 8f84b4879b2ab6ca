/*
 * Lays out tickets as a column of centred items and paints each ticket on a page cut to its own
 * height. printTicket loads the pictures and builds the pages on a worker, then hands the print
 * backend a function that calls render. render asks each item for its height, sizes the page from
 * the sum, and only then paints the items from top to bottom. Lengths are in points throughout,
 * and one scale set on the painter turns them into device units.
 */
#include "services/ticketPrinter.h"

#include "platform/clock.h"
#include "services/activityLog.h"
#include "services/printBackend.h"
#include "services/qrSymbol.h"
#include "services/worker.h"
#include "utils/textFormats.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>

namespace {

// A missing picture throws instead of leaving a blank spot; in printTicket this ends the job
// before anything reaches the print system.
QImage loadPicture(const char *name)
{
    const QString path = QStringLiteral(":/lib/assets/") + QLatin1String(name);
    QImage image(path);
    if (image.isNull())
        throw std::runtime_error("picture missing: " + path.toStdString());
    return image;
}

QFont ticketFont(int size, bool bold = false)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    // Sizes are in points and the painter works in points, so pixel size = point size.
    font.setPixelSize(size);
    font.setBold(bold);
    return font;
}

QString dateTimeText(const QDateTime &t)
{
    return dayMonthYearText(t.date()) + t.toString(QStringLiteral(" HH:mm:ss"));
}

// The largest size within w by h that keeps the picture's proportions: 200 by 100 in a box of 80
// by 80 becomes 80 by 40. A huge w, as items passes for one picture, leaves the height alone to
// decide.
QSizeF fitted(const QImage &image, double w, double h)
{
    return QSizeF(image.size()).scaled(QSizeF(w, h), Qt::KeepAspectRatio);
}

// One centred item of the column: its height for the given width, and how to paint it.
struct Item
{
    // Both functions must agree on the size: render reserves exactly what height returns, and an
    // item that paints more runs into the next one.
    std::function<double(double width)> height;
    std::function<void(QPainter &, const QRectF &)> paint;
};

Item gap(double h)
{
    return { [h](double) { return h; }, [](QPainter &, const QRectF &) {} };
}

// Shared by measuring and drawing, so that a text wraps into the same lines in both.
const int kTextFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;

Item text(const QString &s, int size, bool bold = false)
{
    const QFont font = ticketFont(size, bold);
    return { [=](double width) {
                // The height of 1e6 is only a bound that is never reached; the width decides where
                // lines break, and the resulting rectangle gives the height needed.
                return QFontMetricsF(font)
                    .boundingRect(QRectF(0, 0, width, 1e6), kTextFlags, s)
                    .height();
            },
             [=](QPainter &p, const QRectF &r) {
                 // All items share one painter, so each text sets its own font and relies on
                 // nothing left by the item before.
                 p.setFont(font);
                 p.drawText(r, kTextFlags, s);
             } };
}

// Two texts spread evenly over the width (equal space around each).
Item textPair(const QString &left, const QString &right)
{
    const QFont font = ticketFont(8);
    // One line high whatever the width: these texts are drawn without word wrap, so both must stay
    // short enough for half the column.
    return { [=](double) { return QFontMetricsF(font).height(); },
             [=](QPainter &p, const QRectF &r) {
                 p.setFont(font);
                 const QRectF l(r.left(), r.top(), r.width() / 2, r.height());
                 const QRectF rr(r.center().x(), r.top(), r.width() / 2, r.height());
                 p.drawText(l, Qt::AlignCenter, left);
                 p.drawText(rr, Qt::AlignCenter, right);
             } };
}

Item picture(const QImage &image, double w, double h)
{
    return { [=](double) { return fitted(image, w, h).height(); },
             [=](QPainter &p, const QRectF &r) {
                 const QSizeF s = fitted(image, w, h);
                 p.drawImage(QRectF(r.center().x() - s.width() / 2, r.top(), s.width(), s.height()),
                             image);
             } };
}

Item picturePair(const QImage &a, const QImage &b)
{
    // The row is as high as the taller picture, and both hang from its top edge.
    return {
        [=](double) { return std::max(fitted(a, 80, 80).height(), fitted(b, 80, 80).height()); },
        [=](QPainter &p, const QRectF &r) {
            const QSizeF sa = fitted(a, 80, 80), sb = fitted(b, 80, 80);
            // The free width is split into three equal parts: left, between and right. With a
            // width of 220 and two pictures 80 wide, space is 20, so they start at 20 and 120.
            const double space = (r.width() - sa.width() - sb.width()) / 3;
            p.drawImage(QRectF(r.left() + space, r.top(), sa.width(), sa.height()), a);
            p.drawImage(QRectF(r.left() + 2 * space + sa.width(), r.top(), sb.width(), sb.height()),
                        b);
        }
    };
}

Item qrCode(const QString &qrText)
{
    return { [](double) { return TicketPrinter::kQrSize; },
             [=](QPainter &p, const QRectF &r) {
                 const double size = TicketPrinter::kQrSize;
                 TicketPrinter::drawQrCode(p, qrText,
                                           QRectF(r.center().x() - size / 2, r.top(), size, size));
             } };
}

// The list order is the order on paper. contentHeight and render both build their column here, so
// an item added or removed changes the measured height and the painted page together.
QList<Item> items(const TicketPage &page, const TicketPrinter::Pictures &pic)
{
    const QString printedAt = dateTimeText(page.printedAt);
    return {
        picturePair(pic.vesh, pic.zor),
        gap(10),
        text(QStringLiteral("Zorvane"), 12, true),
        picture(pic.glenwic, 1e6, 20),
        gap(8),
        text(page.monumentName, 14, true),
        gap(5),
        text(QStringLiteral("Ticket Valid Date: ") + printedAt, 8),
        text(QStringLiteral("Showing address proof is mandatory at the entry"), 8),
        text(page.visitorType + QStringLiteral(" | ") + page.ticketType, 8),
        textPair(QStringLiteral("ZOR Fee:"),
                 QStringLiteral("Rs. ") + QString::number(page.fees.base)),
        textPair(QStringLiteral("MSM Fee:"), QStringLiteral("Rs. ") + realText(page.fees.msm)),
        textPair(QStringLiteral("AC Fee:"), QStringLiteral("Rs. ") + realText(page.fees.ac)),
        textPair(QStringLiteral("LDA Fee:"), QStringLiteral("Rs. ") + realText(page.fees.lda)),
        gap(8),
        text(QStringLiteral("Total Fee: Rs. ") + realText(page.total()), 8, true),
        gap(15),
        qrCode(page.qrText),
        gap(5),
        text(page.ticketNo, 8),
        gap(15),
        text(QStringLiteral("Ticket is valid for one person for one time use only"), 8),
        gap(5),
        text(QStringLiteral("Entry to the monument will close 30 minutes before sunset"), 8),
        gap(4),
        picture(pic.roamfarQr, 40, 40),
        text(QStringLiteral("\"Roamfar\""), 10),
        gap(5),
        text(QStringLiteral("Powered by"), 6),
        gap(8),
        picturePair(pic.veltra, pic.tallix),
        gap(8),
        text(QStringLiteral("Time: ") + printedAt, 8),
    };
}

// The width left for items once the margin and the padding are taken off both sides; measuring and
// painting must both use it, or wrapped texts would get the wrong height.
double innerWidth()
{
    return TicketPrinter::kPageWidth - 2 * TicketPrinter::kMargin - 2 * TicketPrinter::kPadding;
}

// Qt writes PDF page sizes in whole points; the box takes up the rounding so that the page is
// exactly the box plus the two margins.
QSizeF pageSizeFor(double contentHeight)
{
    // The height is rounded up so that content is not cut off. The small subtraction keeps
    // floating-point noise from adding a point: 412.0000000001 stays 412, while 412.3 becomes 413.
    return QSizeF(std::round(TicketPrinter::kPageWidth),
                  std::ceil(contentHeight + 2 * TicketPrinter::kMargin - 1e-9));
}

} // namespace

TicketPrinter::Pictures TicketPrinter::Pictures::load()
{
    return { loadPicture("vesh_print.png"),  loadPicture("zor_print.png"),
             loadPicture("Glenwic.png"),     loadPicture("roamfar_QR.png"),
             loadPicture("Veltra_logo.png"), loadPicture("Tallix_logo.png") };
}

// The same sum that render makes while laying out a page, before rounding to whole points.
double TicketPrinter::contentHeight(const TicketPage &page, const Pictures &pictures)
{
    double h = 2 * kPadding;
    for (const Item &item : items(page, pictures))
        h += item.height(innerWidth());
    return h;
}

void TicketPrinter::drawQrCode(QPainter &painter, const QString &text, const QRectF &square)
{
    QrSymbol::of(text)->draw(painter, square);
}

void TicketPrinter::render(QPagedPaintDevice &device, const QList<TicketPage> &pages,
                           const Pictures &pictures)
{
    // Thrown before the device is touched; pages.first() below also needs at least one page.
    if (pages.isEmpty())
        throw std::runtime_error("no tickets to print");
    // Each page's items and their heights, worked out once.
    struct Laid
    {
        QList<Item> items;
        QList<double> heights;
        double boxHeight = 0;
        QPageLayout layout;
    };
    const auto lay = [&](const TicketPage &page) {
        Laid laid;
        laid.items = items(page, pictures);
        double content = 2 * kPadding;
        for (const Item &item : laid.items) {
            laid.heights.append(item.height(innerWidth()));
            content += laid.heights.last();
        }
        const QSizeF pageSize = pageSizeFor(content);
        // Taken back from the rounded page height, so the frame grows by the rounding and the
        // items keep their measured heights.
        laid.boxHeight = pageSize.height() - 2 * kMargin;
        laid.layout
            = QPageLayout(QPageSize(pageSize, QPageSize::Point), QPageLayout::Portrait,
                          QMarginsF(kMargin, kMargin, kMargin, kMargin), QPageLayout::Point);
        return laid;
    };
    Laid laid = lay(pages.first());
    // The first page's layout has to be in place before the painter begins, because begin() opens
    // that page with the layout the device has then.
    if (!device.setPageLayout(laid.layout))
        throw std::runtime_error("the printer refused the ticket page size");
    QPainter painter;
    if (!painter.begin(&device))
        throw std::runtime_error("the print device could not be opened");
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Device units per point, at 72 points to the inch: a device of 144 dpi gives 2.
    const double scale = device.logicalDpiX() / 72.0;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i > 0) {
            // A new layout takes effect with the next page, so it is set before newPage(). Tickets
            // can differ in height, for instance when a long monument name wraps, hence a layout
            // for each.
            laid = lay(pages[i]);
            if (!device.setPageLayout(laid.layout) || !device.newPage())
                throw std::runtime_error("a new ticket page could not be started");
        }
        // Scaling multiplies onto the current transform; without the reset a scale of 2 would have
        // grown to 8 by the third page.
        painter.resetTransform();
        painter.scale(scale, scale);
        const double boxWidth = kPageWidth - 2 * kMargin;
        painter.setPen(QPen(Qt::black, 0.5));
        painter.setBrush(Qt::NoBrush);
        // The origin is the corner inside the page margins, so the frame starts at 0, 0 and only
        // its size has the margins taken off.
        painter.drawRect(QRectF(0, 0, boxWidth, laid.boxHeight));
        painter.setPen(Qt::black);
        double y = kPadding;
        for (qsizetype k = 0; k < laid.items.size(); ++k) {
            // heights runs parallel to items: entry k was measured for item k with the same inner
            // width that is used here.
            const double h = laid.heights[k];
            laid.items[k].paint(painter, QRectF(kPadding, y, innerWidth(), h));
            y += h;
        }
    }
    // Finishing the document can still fail after all pages were painted, so the result is checked
    // and a failure reaches the caller as an exception.
    if (!painter.end())
        throw std::runtime_error("the ticket document could not be finished");
}

// Returns what the print backend reports, or false after an exception, which is logged here and
// not passed on. The caller therefore sees one false for every job that did not print.
QCoro::Task<bool> TicketPrinter::printTicket(NtnlAmt fee, qint64 monumentCode, QString monumentName,
                                             QList<TicketsList> tickets, QString visitorType)
{
    try {
        // The pictures and the pages (each ticket's QR text among them) on a worker; the print
        // system then paints them on a worker too.
        struct Document
        {
            Pictures pictures;
            QList<TicketPage> pages;
        };
        // The lambda captures copies, so the worker does not depend on this coroutine's
        // parameters.
        QCoro::Task<std::shared_ptr<const Document>> preparing = worker::run([=] {
            auto document = std::make_shared<Document>();
            document->pictures = Pictures::load();
            // Pages follow the order of the tickets, and each reads the clock for itself, so the
            // print times within one order can differ slightly.
            for (const TicketsList &ticket : tickets)
                document->pages.append(TicketPage::of(fee, monumentCode, monumentName, ticket,
                                                      visitorType, Clock::current().nowLocal()));
            return std::shared_ptr<const Document>(std::move(document));
        });
        const std::shared_ptr<const Document> document = co_await std::move(preparing);
        // The function shares ownership of the document, which keeps pictures and pages alive for
        // as long as the backend holds it. The document is const from here on, so painting on
        // another thread only reads it.
        const PrintBackend::Render paint = [document](QPagedPaintDevice &device) {
            render(device, document->pages, document->pictures);
        };
        QCoro::Task<bool> printing
            = PrintBackend::current().print(QStringLiteral("Tickets"), paint);
        co_return co_await std::move(printing);
    } catch (const std::exception &e) {
        activity_log::record({ .error = activity_log::failureText(e),
                               .module = QStringLiteral("Ticket Printing"),
                               .operation = QStringLiteral("Printing tickets"),
                               .type = QStringLiteral("Ticket") });
        co_return false;
    }
}
