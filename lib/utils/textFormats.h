#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// The fixed texts in which dates, times and amounts are stored, logged and sent.

// "yyyy-MM-dd"
QString dayText(const QDate &date);
QString dayText(const QDateTime &local);
// "yyyy-MM-dd HH:mm:ss.mmm", plus three microsecond digits when they are not zero.
QString timestampText(qint64 microsSinceEpoch);
// The same with "T" in place of the blank.
QString isoTimestampText(qint64 microsSinceEpoch);
// "dd-MMM-yyyy" with English month abbreviations ("01-May-2024").
QString dayMonthYearText(const QDate &date);

// Shortest text that reads back as the same double; integral values keep ".0" (50 -> "50.0"),
// exponent form outside [1e-6, 1e21) ("1e+21", "1.5e-7").
QString realText(double value);

// The number that `count` decimal digits of `text` from `at` spell, or -1 when one of them is not
// a digit; `text` must hold them. For reading stored dates without a pattern parser.
int decimalDigits(const QString &text, qsizetype at, qsizetype count);

// The same texts for the current moment of Clock::current().
QString nowDayText();
QString nowTimestampText();
QString nowIsoTimestampText();
