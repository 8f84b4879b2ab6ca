#pragma once

#include <QDateTime>
#include <QString>

// The input of one ticket's QR text.
struct JsonDataObj
{
    QString ticketNo;
    qint64 monumentCode = 0;
    QString nationalityCode; // decimal text of fm_nationality_code
    QDateTime saleTime; // tm_created_at, local time

    // Reads the sale time from a stored timestamp text ("yyyy-MM-dd HH:mm:ss.zzz[uuu]");
    // an unreadable text gives an invalid time, which generateQRCode refuses.
    static QDateTime saleTimeFromText(const QString &timestampText);
};

// The text of a ticket's QR code: a small JSON object with a checksum, AES-encrypted with the
// settings' key and vector, in Base64. Stateless and deterministic: the same ticket always
// yields the same text. The checksum suffix of the settings never leaves this class.
class QrCodeGeneratorService
{
public:
    // "" on failure (logged).
    static QString generateQRCode(const JsonDataObj &data);
    // SHA-256 of the UTF-8 bytes as 64 lower-case hexadecimal digits.
    static QString generateTicketCheckSum(const QString &text);
    // Base64 of AES-256-CBC/PKCS7 of the UTF-8 text; "" on failure (logged).
    static QString encryptData(const QString &text);

    // The name of a category's code (wire::kVisitorCategories), Indian for anything else.
    static QString categoryName(const QString &nationalityCode);
    // The JSON text before encryption (for tests and the gate verifier); throws on failure.
    static QString _jsonText(const JsonDataObj &data);
};
