#include "utils/textFormats.h"

#include "services/clock.h"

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
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");

    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string sci(buf, res.ptr);

    std::string sign;
    if (!sci.empty() && sci[0] == '-') {
        sign = "-";
        sci.erase(0, 1);
    }
    const auto ePos = sci.find('e');
    std::string digits = sci.substr(0, ePos);
    if (const auto dot = digits.find('.'); dot != std::string::npos)
        digits.erase(dot, 1);
    const int exponent = std::atoi(sci.c_str() + ePos + 1);
    const int k = int(digits.size());
    const int n = exponent + 1; // position of the decimal point relative to the digits

    std::string out;
    if (k <= n && n <= 21) {
        out = digits + std::string(size_t(n - k), '0') + ".0";
    } else if (0 < n && n <= 21) {
        out = digits.substr(0, size_t(n)) + "." + digits.substr(size_t(n));
    } else if (-6 < n && n <= 0) {
        out = "0." + std::string(size_t(-n), '0') + digits;
    } else {
        out = digits.substr(0, 1);
        if (k > 1)
            out += "." + digits.substr(1);
        out += (n - 1 >= 0) ? "e+" : "e-";
        out += std::to_string(std::abs(n - 1));
    }
    return QString::fromStdString(sign + out);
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
