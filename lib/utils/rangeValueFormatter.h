#pragma once

#include <QString>

// Keeps a typed number inside [minimum, maximum]: an emptied field is allowed while typing,
// anything else outside the range or not a number keeps the old value.
class RangeValueFormatter
{
public:
    RangeValueFormatter(int minimum, int maximum)
        : m_min(minimum)
        , m_max(maximum)
    {
    }

    QString formatEditUpdate(const QString &oldValue, const QString &newValue) const;
    // The digits-only filter the entry fields apply first: the proposal is refused when it holds
    // anything but the digits 0-9.
    static QString digitsOnly(const QString &oldValue, const QString &newValue);

    int minimum() const { return m_min; }
    int maximum() const { return m_max; }

private:
    int m_min;
    int m_max;
};
