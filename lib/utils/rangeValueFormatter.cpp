/*
 * Judges a proposed edit and returns either it or the old value, so a refused change leaves the
 * field as it was.
 */
#include "utils/rangeValueFormatter.h"

QString RangeValueFormatter::formatEditUpdate(const QString &oldValue,
                                              const QString &newValue) const
{
    if (newValue.isEmpty())
        return newValue;
    bool ok = false;
    // Also fails on overflow, so a number too large for int is refused.
    const int n = newValue.toInt(&ok);
    if (!ok)
        return oldValue;
    return (n >= m_min && n <= m_max) ? newValue : oldValue;
}

QString RangeValueFormatter::digitsOnly(const QString &oldValue, const QString &newValue)
{
    for (const QChar c : newValue)
        if (c < u'0' || c > u'9')
            return oldValue;
    return newValue;
}
