#pragma once

#include "models/booking_model.h"
#include "services/ticketPage.h"

#include <QCoroTask>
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
    // cancelled or anything failed (logged). The pictures are loaded and the pages laid out and
    // painted on a worker thread while the window goes on; the print dialog, where there is one,
    // is shown on the window's thread between the two.
    static QCoro::Task<bool> printTicket(NtnlAmt fee, qint64 monumentCode, QString monumentName,
                                         QList<TicketsList> tickets, QString visitorType);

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
    // Draws the QR symbol of `text` (level L, black modules) filling `square`; throws when the
    // text cannot be encoded.
    static void drawQrCode(QPainter &painter, const QString &text, const QRectF &square);
};
