#pragma once

// The keys and tickets the gate benchmarks scan: settings of their own (never a machine's), and
// QR texts the counter would print for tickets valid on 2024-05-15.

#include "gateCheckin.h"
#include "services/qrCodeGeneratorService.h"
#include "services/settings.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <functional>
#include <string>
#include <vector>

namespace bench {

inline Settings gateSettings()
{
    Settings s;
    s.serviceBaseUrl = QUrl("https://127.0.0.1:8443/zoroffline/v1/api/");
    s.checksumKey = "0123456789abcdef";
    s.aesKey = "0123456789abcdef0123456789abcdef";
    s.aesIv = "fedcba9876543210";
    s.qrChecksumSuffix = "gate-bench";
    return s;
}

inline gate::TicketKeys gateKeys()
{
    const Settings s = gateSettings();
    return { s.aesKey.toStdString(), s.aesIv.toStdString(), s.qrChecksumSuffix.toStdString() };
}

// QR texts of the tickets numbered `first` on, the i-th of monument `monumentOf(i)`.
inline std::vector<std::string> gateTickets(int first, int count,
                                            const std::function<qint64(int)> &monumentOf)
{
    Settings::install(gateSettings());
    std::vector<std::string> texts;
    texts.reserve(size_t(count));
    for (int i = first; i < first + count; ++i) {
        JsonDataObj data;
        data.ticketNo = QString("KXPQDA120240515C01%1").arg(i, 8, 10, QChar('0'));
        data.monumentCode = monumentOf(i);
        data.nationalityCode = QString::number(101 + i % 4);
        data.saleTime = QDateTime(QDate(2024, 5, 15), QTime(9, 30));
        texts.push_back(QrCodeGeneratorService::generateQRCode(data).toStdString());
    }
    return texts;
}

} // namespace bench
