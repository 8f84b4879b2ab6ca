#include "widgets/modalDialog.h"

#include <QEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>

ModalDialog::ModalDialog(QWidget *context, bool barrierDismissible, int radius)
    : OverlayLayer(context, QColor(0, 0, 0, 138)),
      m_panel(new RaisedPanel(this, radius)),
      m_body(new QVBoxLayout(m_panel)),
      m_dismissible(barrierDismissible)
{
    setObjectName(QStringLiteral("modalDialog"));
    m_panel->setObjectName(QStringLiteral("dialogPanel"));
    m_panel->installEventFilter(this);
    connect(this, &OverlayLayer::tappedOutside, this, [this] {
        if (m_dismissible)
            done(0);
    });
    setFocusPolicy(Qt::StrongFocus);
    m_panel->show();
    QTimer::singleShot(0, this, [this] { centre(); });
}

void ModalDialog::setPanelSize(int width, int height)
{
    m_panel->setFixedWidth(width);
    m_fixedHeight = height > 0;
    if (m_fixedHeight)
        m_panel->setFixedHeight(height);
    centre();
}

void ModalDialog::centre()
{
    if (!m_fixedHeight) {
        // As tall as the content needs at the panel's width (wrapped text included).
        const int height = m_panel->hasHeightForWidth() ? m_panel->heightForWidth(m_panel->width())
                                                        : m_panel->sizeHint().height();
        m_panel->resize(m_panel->width(), height);
    }
    m_panel->move((width() - m_panel->width()) / 2, (height() - m_panel->height()) / 2);
}

void ModalDialog::done(int result)
{
    if (m_done)
        return;
    m_done = true;
    emit finished(result);
    close();
}

bool ModalDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) {
        if (watched == parentWidget() || watched == m_panel)
            QTimer::singleShot(0, this, [this] { centre(); });
    }
    return OverlayLayer::eventFilter(watched, event);
}

void ModalDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_dismissible) {
        done(0);
        return;
    }
    OverlayLayer::keyPressEvent(event);
}
