/*
 * Gathers the fees, texts and QR text of one ticket into a page, and words the sale time for
 * display.
 */
#include "services/ticketPage.h"

#include "services/qrCodeGeneratorService.h"
#include "utils/textFormats.h"

QString TicketPage::visitDateText() const
{
    return soldAt.isValid()
        ? dayMonthYearText(soldAt.date()) + soldAt.toString(QStringLiteral(" HH:mm"))
        : soldAtText;
}

TicketPage TicketPage::of(const NtnlAmt &fee, qint64 monumentCode, const QString &monumentName,
                          const TicketsList &ticket, const QString &visitorType,
                          const QDateTime &printedAt)
{
    const bool adult = ticket.isAdult();
    TicketPage page;
    page.monumentName = monumentName;
    page.visitorType = visitorType;
    page.ticketType = ticket.ticketType;
    page.ticketNo = ticket.ticketNo;
    // The raw text is kept next to the parsed time, since visitDateText falls back to it when the
    // parse gives an invalid time.
    page.soldAt = JsonDataObj::saleTimeFromText(ticket.createdAt);
    page.soldAtText = ticket.createdAt;
    // The QR text takes page.soldAt, so the sale time must be set before this call.
    page.qrText = QrCodeGeneratorService::generateQRCode(
        { ticket.ticketNo, monumentCode, QString::number(fee.nationalityCode), page.soldAt });
    page.fees = TicketFees::of(fee, adult);
    page.printedAt = printedAt;
    return page;
}
