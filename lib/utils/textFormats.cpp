#include "utils/textFormats.h"

#include "platform/clock.h"
#include "wire/wireJson.h"

#include <QLocale>
#include <QTimeZone>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

// The local wall-clock time of an instant, as a UTC date-time carrying the same fields. Asking
// the system's zone costs a look at its file each time, and a sale stamps a dozen rows: the
// offset is asked once per quarter hour of instants, as zones change their offset only at
// quarter-hour instants.
QDateTime localWallClock(qint64 ms)
{
    constexpr qint64 kWindow = 15 * 60 * 1000;
    thread_local qint64 cachedWindow = std::numeric_limits<qint64>::min();
    thread_local qint64 cachedOffsetMs = 0;
    qint64 window = ms - ms % kWindow;
    if (ms % kWindow < 0)
        window -= kWindow;
    if (window != cachedWindow) {
        cachedOffsetMs
            = qint64(QDateTime::fromMSecsSinceEpoch(window, Qt::LocalTime).offsetFromUtc()) * 1000;
        cachedWindow = window;
    }
    return QDateTime::fromMSecsSinceEpoch(ms + cachedOffsetMs, Qt::UTC);
}

qint64 floorMillis(qint64 micros)
{
    qint64 ms = micros / 1000;
    if (micros % 1000 < 0)
        --ms;
    return ms;
}

// Writes `value` as `width` decimal digits at `at`.
void putDigits(QChar *at, int value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        at[i] = QLatin1Char(char('0' + value % 10));
        value /= 10;
    }
}

// "yyyy-MM-dd" of a date of the years 0-9999; stamps are written for every row the store keeps,
// so without QDate's pattern parser.
void putDay(QChar *at, int year, int month, int day)
{
    putDigits(at, year, 4);
    at[4] = QLatin1Char('-');
    putDigits(at + 5, month, 2);
    at[7] = QLatin1Char('-');
    putDigits(at + 8, day, 2);
}

QString timestampWithSeparator(qint64 micros, QChar separator)
{
    qint64 ms = micros / 1000;
    int extra = int(micros % 1000);
    if (extra < 0) {
        extra += 1000;
        --ms;
    }
    const QDateTime local = localWallClock(ms);
    const QDate date = local.date();
    const QTime time = local.time();
    if (date.year() < 0 || date.year() > 9999) {
        QString text = local.toString(QStringLiteral("yyyy-MM-dd")) + separator
            + local.toString(QStringLiteral("HH:mm:ss.zzz"));
        if (extra != 0)
            text += QStringLiteral("%1").arg(extra, 3, 10, QLatin1Char('0'));
        return text;
    }
    // yyyy-MM-dd?HH:mm:ss.zzz, then three digits of microseconds when they are not zero.
    QString text(extra != 0 ? 26 : 23, Qt::Uninitialized);
    QChar *out = text.data();
    putDay(out, date.year(), date.month(), date.day());
    out[10] = separator;
    putDigits(out + 11, time.hour(), 2);
    out[13] = QLatin1Char(':');
    putDigits(out + 14, time.minute(), 2);
    out[16] = QLatin1Char(':');
    putDigits(out + 17, time.second(), 2);
    out[19] = QLatin1Char('.');
    putDigits(out + 20, time.msec(), 3);
    if (extra != 0)
        putDigits(out + 23, extra, 3);
    return text;
}

} // namespace

QString dayText(const QDate &date)
{
    if (!date.isValid() || date.year() < 0 || date.year() > 9999)
        return date.toString(QStringLiteral("yyyy-MM-dd"));
    QString text(10, Qt::Uninitialized);
    putDay(text.data(), date.year(), date.month(), date.day());
    return text;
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
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(date, QStringLiteral("dd-MMM-yyyy"));
}

int decimalDigits(const QString &text, qsizetype at, qsizetype count)
{
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

QString realText(double value)
{
    // One implementation for the screen, the files and the wire.
    return QString::fromStdString(wire::realText(value));
}

QString nowDayText()
{
    return dayText(localWallClock(floorMillis(Clock::current().nowMicros())).date());
}

QString nowTimestampText()
{
    return timestampText(Clock::current().nowMicros());
}

QString nowIsoTimestampText()
{
    return isoTimestampText(Clock::current().nowMicros());
}
