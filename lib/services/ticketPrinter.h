#pragma once

#include "models/booking_model.h"
#include "services/ticketPage.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>

class QPagedPaintDevice;
class QPainter;

// Lays out the tickets of one order for 80 mm roll paper, one page per ticket as long as its
// content, and hands the document to the print system as one job.
class TicketPrinter
{
public:
    // True when the print system reports the document printed; false when the operator
    // cancelled or anything failed (logged).
    static bool printTicket(const NtnlAmt &fee, qint64 monumentCode, const QString &monumentName,
                            const QList<TicketsList> &tickets, const QString &visitorType);

    // Page geometry, in points.
    static constexpr double kPageWidth = 80.0 / 25.4 * 72.0;
    static constexpr double kMargin = 5.0 / 25.4 * 72.0;
    static constexpr double kPadding = 8.0;
    static constexpr double kQrSize = 80.0;

    // The six pictures, loaded from the assets for each print.
    struct Pictures
    {
        QImage vesh, zor, glenwic, roamfarQr, veltra, tallix;
        static Pictures load(); // throws when one is missing
    };

    // Height of the bordered box of a page (padding included), in points.
    static double contentHeight(const TicketPage &page, const Pictures &pictures);
    // Paints the pages onto a printer or PDF device, each page with its own height.
    static void render(QPagedPaintDevice &device, const QList<TicketPage> &pages,
                       const Pictures &pictures);
    // Draws a QR symbol of `text` (level L, black modules) filling `square`.
    static void drawQrCode(QPainter &painter, const QString &text, const QRectF &square);
};
