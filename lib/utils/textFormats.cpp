#include "utils/textFormats.h"

#include "services/clock.h"
#include "utils/wireJson.h"

#include <QLocale>
#include <QTimeZone>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

QString timestampWithSeparator(qint64 micros, QChar separator)
{
    qint64 ms = micros / 1000;
    int extra = int(micros % 1000);
    if (extra < 0) {
        extra += 1000;
        --ms;
    }
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
    QString text = local.toString(QStringLiteral("yyyy-MM-dd")) + separator
            + local.toString(QStringLiteral("HH:mm:ss.zzz"));
    if (extra != 0)
        text += QStringLiteral("%1").arg(extra, 3, 10, QLatin1Char('0'));
    return text;
}

} // namespace

QString dayText(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString dayText(const QDateTime &local)
{
    return dayText(local.date());
}

QString timestampText(qint64 microsSinceEpoch)
{
    return timestampWithSeparator(microsSinceEpoch, QLatin1Char(' '));
}

QString isoTimestampText(qint64 microsSinceEpoch)
{
    return timestampWithSeparator(microsSinceEpoch, QLatin1Char('T'));
}

QString dayMonthYearText(const QDate &date)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(date, QStringLiteral("dd-MMM-yyyy"));
}

QString realText(double value)
{
    // One implementation for the screen, the files and the wire.
    return QString::fromStdString(wire::realText(value));
}

QString nowDayText()
{
    return dayText(Clock::current().nowLocal());
}

QString nowTimestampText()
{
    return timestampText(Clock::current().nowMicros());
}

QString nowIsoTimestampText()
{
    return isoTimestampText(Clock::current().nowMicros());
}
