// Ticket QR texts. The first byte picks the input:
//  even: a scanned text, opened as the gate would (openQrText, and the verifier when linked);
//  odd:  a ticket built from the remaining bytes, whose QR text from QrCodeGeneratorService must
//        open to exactly that ticket.

#include "fuzzSupport.h"
#include "qrText.h"
#include "services/qrCodeGeneratorService.h"

#include <QDateTime>
#include <QString>
#include <fuzzer/FuzzedDataProvider.h>

namespace {

void checkScanned(const std::string &text)
{
    const std::optional<fuzz::QrTicket> opened = fuzz::openQrText(text);
    // The verifier is the stricter reader (the counter's compact JSON form, the four categories,
    // real dates; blanks around the text ignored): what it accepts, the format must accept.
    const std::optional<bool> verdict = fuzz::verifierVerdict(text);
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    const std::string trimmed = first == std::string::npos
        ? std::string()
        : text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    if (verdict && *verdict && !fuzz::openQrText(trimmed))
        fuzz::fail("the verifier accepts a text the counter's format refuses");
    (void)opened;
}

void checkGenerated(FuzzedDataProvider &in)
{
    static const char *const codes[] = { "101", "102", "103", "104", "105", "" };
    JsonDataObj ticket;
    ticket.monumentCode = in.ConsumeIntegral<qint64>();
    const int pick = in.ConsumeIntegralInRange<int>(0, 6);
    ticket.nationalityCode = pick < 6 ? QString::fromLatin1(codes[pick])
                                      : QString::fromStdString(in.ConsumeRandomLengthString(8));
    if (in.ConsumeBool()) {
        // Years 1 to 9999, as a stored time stamp can carry.
        ticket.saleTime = QDateTime::fromMSecsSinceEpoch(
            in.ConsumeIntegralInRange<qint64>(-62135596800000LL, 253402300799000LL));
    } else {
        ticket.saleTime = JsonDataObj::saleTimeFromText(
            QString::fromStdString(in.ConsumeRandomLengthString(32)));
    }
    const std::string rest = in.ConsumeRemainingBytesAsString();
    ticket.ticketNo = QString::fromUtf8(rest.data(), qsizetype(rest.size()));

    const QString qr = QrCodeGeneratorService::generateQRCode(ticket);
    if (!ticket.saleTime.isValid()) {
        if (!qr.isEmpty())
            fuzz::fail("a QR text for a ticket without a sale time");
        return;
    }
    if (qr.isEmpty())
        fuzz::fail("no QR text for a ticket with a sale time");
    const std::optional<fuzz::QrTicket> opened = fuzz::openQrText(qr.toStdString());
    if (!opened)
        fuzz::fail("the counter's own QR text does not open: " + qr.toStdString());
    if (opened->ticketNo != ticket.ticketNo.toStdString()
        || opened->monumentCode != ticket.monumentCode
        || opened->visitorType
            != QrCodeGeneratorService::categoryName(ticket.nationalityCode).toStdString()
        || opened->validityDate
            != ticket.saleTime.date().toString(QStringLiteral("dd/MM/yyyy")).toStdString())
        fuzz::fail("the QR text opens to another ticket");
    // Every ticket the counter sells has a number; the verifier refuses a ticket without one.
    const std::optional<bool> verdict = fuzz::verifierVerdict(qr.toStdString());
    if (verdict && !*verdict && !ticket.ticketNo.isEmpty())
        fuzz::fail("the verifier refuses the counter's own QR text");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    try {
        if (data[0] % 2 == 0) {
            checkScanned(std::string(reinterpret_cast<const char *>(data) + 1, size - 1));
        } else {
            FuzzedDataProvider in(data + 1, size - 1);
            checkGenerated(in);
        }
    } catch (const std::exception &e) {
        fuzz::unexpected(e);
    }
    return 0;
}
