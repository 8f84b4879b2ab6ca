#pragma once

#include <QDateTime>
#include <QString>

// Order and ticket numbers.
class ZORUtility
{
public:
    // 32 characters from [0-9A-Za-z], drawn by an ordinary pseudo-random generator.
    static QString getOrderNo();
    // Five capital letters from the system's secure random source.
    static QString generateRandomString();
    // Letters + "A"/"C" + position within its kind + creation time "yyyyMMddHHmmsszzz" + counter
    // name + monument number (decimal, leading zeros dropped).
    static QString ticketNo(const QString &letters, bool adult, int position,
                            const QDateTime &createdLocal, const QString &counterName,
                            qint64 monumentNumber);
};
