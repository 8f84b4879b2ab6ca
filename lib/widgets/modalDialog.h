#pragma once

#include "widgets/overlayLayer.h"

class QVBoxLayout;

// A modal dialog drawn inside the window: a dark veil over the current screen and a white
// rounded panel in its centre. A tap on the veil closes it (result 0) when the dialog is
// dismissible and does nothing otherwise. finished(result) is emitted once.
class ModalDialog : public OverlayLayer
{
    Q_OBJECT
public:
    ModalDialog(QWidget *context, bool barrierDismissible, int radius);

    RaisedPanel *panel() const { return m_panel; }
    QVBoxLayout *body() const { return m_body; }
    bool isBarrierDismissible() const { return m_dismissible; }
    // Fixes the panel's size (width only when height is 0: as tall as its content).
    void setPanelSize(int width, int height = 0);
    void done(int result);

signals:
    void finished(int result);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void centre();

    RaisedPanel *m_panel;
    QVBoxLayout *m_body;
    bool m_dismissible;
    bool m_done = false;
    bool m_fixedHeight = false;
};
