#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

// A layer over the whole window, above the current screen. It takes every press: a press on
// the layer itself (not on a child panel) is a tap outside and emits tappedOutside; nothing
// underneath reacts. It follows the window's size.
class OverlayLayer : public QWidget
{
    Q_OBJECT
public:
    // `anyWidget` is any widget of the window to cover; `veil` is painted over the window.
    explicit OverlayLayer(QWidget *anyWidget, QColor veil = Qt::transparent);

    // Closes and deletes the layer (once).
    void close();
    // What Esc does on a panel that has the keyboard.
    enum class Escape {
        TapOutside, // the same as a tap outside (tappedOutside)
        Cancel, // undo what was done in the panel (cancelled); a tap outside may keep it
    };
    // For a panel the keyboard works in: `first` takes the focus now, Tab and Shift+Tab go round
    // the layer's own controls, Esc does what `escape` says, and closing gives the focus back to
    // the control that had it before.
    void takeKeyboard(QWidget *first, Escape escape = Escape::TapOutside);
    // False from the moment close() is called.
    bool isOpen() const { return !m_closing; }

signals:
    void tappedOutside();
    void cancelled();
    void closed();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QColor m_veil;
    bool m_closing = false;
    bool m_keyboard = false;
    Escape m_escape = Escape::TapOutside;
    QPointer<QWidget> m_returnFocus;
};

// A white panel with rounded corners and a faint shadow.
class RaisedPanel : public QWidget
{
    Q_OBJECT
public:
    explicit RaisedPanel(QWidget *parent, int radius, QColor fill = Qt::white);

    // The panel paints itself: style sheets do not colour it, this does.
    void setFill(const QColor &fill);
    QColor fill() const { return m_fill; }
    // A 1-pixel outline along the rounded edge (none by default).
    void setBorder(const QColor &border);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_radius;
    QColor m_fill;
    QColor m_border = Qt::transparent;
};
