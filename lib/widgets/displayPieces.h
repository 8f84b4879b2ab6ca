#pragma once

#include <QPointer>
#include <QWidget>

class QBoxLayout;
class QLabel;
class QVBoxLayout;
class QVariantAnimation;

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
    TwoColumnRow(const QString &label1, const QString &value1, const QString &label2,
                 const QString &value2, QWidget *parent = nullptr);
};

// A text in the theme's font at `size` and `weight`, named `name` when one is given.
QLabel *label(const QString &text, double size, int weight = QFont::Normal,
              const QString &name = QString());

// One of the program's pictures (":/lib/assets/<asset>") across the full width at a fixed height.
QLabel *pictureBanner(const QString &asset, int height);

// A page of the narrow layout: the fort banner on top of a column whose bottom margin is 12.
struct BannerPage
{
    QWidget *page;
    QVBoxLayout *column;
};
BannerPage bannerPage(const QString &objectName);

// Puts `fresh` into `layout` (at `index`, or last when -1, with `stretch`) in place of
// `current`. The old widget leaves the layout at once — one waiting for its deletion would still
// ask for room and grow the window — and is deleted once the handler that led here (it may be
// one of its own controls) has returned.
void replaceInLayout(QBoxLayout *layout, QPointer<QWidget> &current, QWidget *fresh, int index = -1,
                     int stretch = 0);

// A spinning progress indicator: an accent arc that turns once a second for as long as it is
// shown.
class BusySpinner : public QWidget
{
    Q_OBJECT
public:
    explicit BusySpinner(int diameter = 48, QWidget *parent = nullptr);
    // The arc's start, in degrees.
    int angle() const { return m_angle; }
    QVariantAnimation *animation() const { return m_turn; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QVariantAnimation *m_turn;
    int m_angle = 0;
};

// A white check mark `markSize` pixels wide on a filled green circle.
class CheckBadge : public QWidget
{
    Q_OBJECT
public:
    explicit CheckBadge(int markSize = 70, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_mark;
};
