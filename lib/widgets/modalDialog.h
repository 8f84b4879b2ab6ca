#pragma once

#include "widgets/overlayLayer.h"

#include <QPointer>

class QVBoxLayout;

// A modal dialog drawn inside the window: a dark veil over the current screen and a white
// rounded panel in its centre. A tap on the veil, or Esc, closes it (result 0) when the dialog
// is dismissible and does nothing otherwise. finished(result) is emitted once.
//
// While open the dialog owns the keyboard of its window: it takes the focus (the preferred
// widget, else the first focusable control inside), Tab and Shift+Tab go round its own
// controls, and keys meant for the widgets beneath are dropped. On closing, the focus goes back
// to the widget that had it before. Dialogs opened from a dialog stack: the top one rules.
class ModalDialog : public OverlayLayer
{
    Q_OBJECT
public:
    ModalDialog(QWidget *context, bool barrierDismissible, int radius);
    ~ModalDialog() override;

    RaisedPanel *panel() const { return m_panel; }
    QVBoxLayout *body() const { return m_body; }
    bool isBarrierDismissible() const { return m_dismissible; }
    // Fixes the panel's size (width only when height is 0: as tall as its content).
    void setPanelSize(int width, int height = 0);
    // The control that takes the focus when the dialog opens.
    void setInitialFocus(QWidget *widget);
    void done(int result);

    // The dialog that currently owns the keyboard (the last one opened), if any.
    static ModalDialog *top();

signals:
    void finished(int result);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void centre();
    void takeFocus();
    void release(bool restoreFocus);
    bool contains(const QObject *object) const;
    QList<QWidget *> focusChain() const;
    void moveFocus(bool forward);

    RaisedPanel *m_panel;
    QVBoxLayout *m_body;
    bool m_dismissible;
    bool m_done = false;
    bool m_released = false;
    bool m_fixedHeight = false;
    QPointer<QWidget> m_previousFocus;
    QPointer<QWidget> m_initialFocus;
};
