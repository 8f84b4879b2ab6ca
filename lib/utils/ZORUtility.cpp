#include "utils/ZORUtility.h"

#include <QRandomGenerator>
#include <random>

QString ZORUtility::getOrderNo()
{
    static const char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    static std::mt19937 random { std::random_device {}() };
    std::uniform_int_distribution<int> pick(0, 61);
    QString orderNo;
    orderNo.reserve(32);
    for (int i = 0; i < 32; ++i)
        orderNo += QLatin1Char(alphabet[pick(random)]);
    return orderNo;
}

QString ZORUtility::generateRandomString()
{
    // One draw from the system's generator for the five letters (its own instruction can cost a
    // microsecond or more a call on a virtual machine, most of a large order's own work).
    constexpr quint32 kWords = 26 * 26 * 26 * 26 * 26;
    quint32 draw = QRandomGenerator::system()->bounded(kWords);
    QString letters(5, QLatin1Char('A'));
    for (QChar &letter : letters) {
        letter = QLatin1Char(char('A' + draw % 26));
        draw /= 26;
    }
    return letters;
}

QString ZORUtility::ticketNo(const QString &letters, bool adult, int position,
                             const QDateTime &createdLocal, const QString &counterName,
                             qint64 monumentNumber)
{
    return letters + (adult ? QLatin1Char('A') : QLatin1Char('C')) + QString::number(position)
        + createdLocal.toString(QStringLiteral("yyyyMMddHHmmsszzz")) + counterName
        + QString::number(monumentNumber);
}
