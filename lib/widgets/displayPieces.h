#pragma once

#include <QWidget>

class QLabel;

// A dotted separator: floor(width / 4) gold 2 x 2 squares spread evenly across the width.
class DottedLine : public QWidget
{
    Q_OBJECT
public:
    explicit DottedLine(QWidget *parent = nullptr);
    int dotCount() const { return width() / 4; }
    QSize sizeHint() const override { return { 100, 2 }; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A label (12, regular) over a value (14, semi-bold, near black), with 12 below.
class TicketRow : public QWidget
{
    Q_OBJECT
public:
    TicketRow(const QString &label, const QString &value, QWidget *parent = nullptr);
};

// Two TicketRow halves of equal width, 16 apart.
class TwoColumnRow : public QWidget
{
    Q_OBJECT
public:
    TwoColumnRow(const QString &label1, const QString &value1, const QString &label2, const QString &value2,
                 QWidget *parent = nullptr);
};

// One of the program's pictures (":/lib/assets/<asset>") across the full width at a fixed height.
QLabel *pictureBanner(const QString &asset, int height);
