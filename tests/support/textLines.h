#pragma once

// Text that programs write, read back line by line whatever the system's line end (a Windows
// console's text mode writes CR LF).

#include "support/testSystem.h"

#include <QByteArray>
#include <QList>
#include <cstring>

namespace text_lines {

// `text` cut at each `end`; a last piece without one is kept.
inline QList<QByteArray> split(const QByteArray &text, const char *end)
{
    QList<QByteArray> list;
    const qsizetype endSize = qsizetype(std::strlen(end));
    qsizetype from = 0;
    for (qsizetype at; (at = text.indexOf(end, from)) >= 0; from = at + endSize)
        list << text.mid(from, at - from);
    if (from < text.size())
        list << text.mid(from);
    return list;
}

// The lines of a program's text output, each without its line end (the system's own).
inline QList<QByteArray> lines(const QByteArray &out)
{
    return split(out, test_system::textLineEnd());
}

// The rows of a CSV file, which end in CRLF on every system.
inline QList<QByteArray> csvRows(const QByteArray &csv)
{
    return split(csv, "\r\n");
}

// Text output with the system's line ends as "\n".
inline QByteArray unixText(QByteArray text)
{
    return text.replace(test_system::textLineEnd(), "\n");
}

} // namespace text_lines
