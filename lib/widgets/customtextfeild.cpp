#include "widgets/customtextfeild.h"

#include "widgets/textController.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>

namespace {
// The eye, open or struck through, drawn in grey.
QIcon eyeIcon(bool open)
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x75, 0x75, 0x75), 4));
    QPainterPath lid;
    lid.moveTo(4, 24);
    lid.quadTo(24, 4, 44, 24);
    lid.quadTo(24, 44, 4, 24);
    p.drawPath(lid);
    p.setBrush(QColor(0x75, 0x75, 0x75));
    p.drawEllipse(QPointF(24, 24), 6, 6);
    if (!open)
        p.drawLine(8, 40, 40, 8);
    return QIcon(pixmap);
}
} // namespace

CustomTextField::CustomTextField(const QString &hint, TextController *controller, bool password, bool readOnly,
                                 std::function<void(const QString &)> onChanged, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_edit(new QLineEdit(this)), m_password(password)
{
    setObjectName(QStringLiteral("customTextField"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_edit);

    m_edit->setPlaceholderText(hint);
    m_edit->setReadOnly(readOnly);
    m_edit->setFont(theme::font(16));
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: #F5F5F5; border: 1px solid #BDBDBD;"
                                         " border-radius: 5px; padding: 10px 15px; }"));
    if (m_controller)
        m_edit->setText(m_controller->text());

    if (m_password) {
        m_eye = new QToolButton(m_edit);
        m_eye->setObjectName(QStringLiteral("eyeButton"));
        m_eye->setCursor(Qt::PointingHandCursor);
        m_eye->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
        m_eye->setIconSize(QSize(20, 20));
        auto *trailing = new QHBoxLayout(m_edit);
        trailing->setContentsMargins(0, 0, 8, 0);
        trailing->addStretch(1);
        trailing->addWidget(m_eye);
        connect(m_eye, &QToolButton::clicked, this, [this] {
            m_shown = !m_shown;
            redraw();
        });
    }

    connect(m_edit, &QLineEdit::textChanged, this, [this, onChanged](const QString &text) {
        if (m_controller)
            m_controller->setText(text);
        if (onChanged)
            onChanged(text);
    });
    if (m_controller)
        connect(m_controller, &TextController::textChanged, this, [this](const QString &text) {
            if (m_edit->text() != text)
                m_edit->setText(text);
        });
    redraw();
}

void CustomTextField::redraw()
{
    if (!m_password) {
        m_edit->setEchoMode(QLineEdit::Normal);
        return;
    }
    m_edit->setEchoMode(m_shown ? QLineEdit::Normal : QLineEdit::Password);
    m_eye->setIcon(eyeIcon(m_shown));
    m_eye->setToolTip(m_shown ? QStringLiteral("Hide") : QStringLiteral("Show"));
}
