/*
 * Wraps a line edit whose text is kept in step with an optional controller, paints a small hint by
 * hand and, for a password, adds an eye button. Typing goes from the edit to the controller and
 * then to the caller's callback; a change made on the controller comes back through its signal
 * into the edit. The constructor copies the controller's text before it connects anything, so that
 * first fill calls no callback. One flag, applied by redraw(), decides both the echo mode and the
 * eye's picture.
 */
#include "widgets/customtextfeild.h"

#include "widgets/textController.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>

namespace {
// The eye, open or struck through, drawn in grey.
QIcon eyeIcon(bool open)
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme::iconGrey(), 4));
    QPainterPath lid;
    // A quadratic curve reaches only halfway to its control point: from y 24 with the control at y
    // 4, the lid's top lies at y 14 and, likewise, its bottom at y 34. The pupil of radius 6 fits
    // between them.
    lid.moveTo(4, 24);
    lid.quadTo(24, 4, 44, 24);
    lid.quadTo(24, 44, 4, 24);
    p.drawPath(lid);
    p.setBrush(theme::iconGrey());
    p.drawEllipse(QPointF(24, 24), 6, 6);
    if (!open)
        p.drawLine(8, 40, 40, 8);
    return QIcon(pixmap);
}

// A line edit whose hint is drawn smaller than its text: QLineEdit draws its placeholder in
// the text's font, so the hint is painted here instead.
class HintedLineEdit : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;
    QString hint;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QLineEdit::paintEvent(event);
        if (hint.isEmpty() || !text().isEmpty())
            return;
        QStyleOptionFrame option;
        initStyleOption(&option);
        QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
        area = area.marginsRemoved(textMargins()).adjusted(2, 0, -2, 0); // QLineEdit's own margin
        QPainter painter(this);
        painter.setFont(theme::font(CustomTextField::hintPixelSize));
        painter.setPen(theme::disabledText());
        const QString shown = painter.fontMetrics().elidedText(hint, Qt::ElideRight, area.width());
        painter.drawText(
            area, int(QStyle::visualAlignment(layoutDirection(), alignment())) | Qt::AlignVCenter,
            shown);
    }
};
} // namespace

CustomTextField::CustomTextField(const QString &hint, TextController *controller, bool password,
                                 bool readOnly, std::function<void(const QString &)> onChanged,
                                 QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_edit(new HintedLineEdit(this))
    , m_password(password)
{
    setObjectName(QStringLiteral("customTextField"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_edit);

    static_cast<HintedLineEdit *>(m_edit)->hint = hint;
    // The hint is painted rather than set as the edit's placeholder, so screen readers get it
    // here.
    m_edit->setAccessibleDescription(hint);
    m_edit->setReadOnly(readOnly);
    m_edit->setFont(theme::font(textPixelSize));
    theme::setRole(m_edit, "field");
    if (m_controller)
        m_edit->setText(m_controller->text());

    if (m_password) {
        m_eye = new QToolButton(m_edit);
        m_eye->setObjectName(QStringLiteral("eyeButton"));
        m_eye->setCursor(Qt::PointingHandCursor);
        m_eye->setAutoRaise(true);
        // A click shows or hides the text; Tab goes on to the next field, not to the eye.
        m_eye->setFocusPolicy(Qt::NoFocus);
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

    // textChanged also fires for setText(), so a text that comes from the controller reaches
    // onChanged as well. The controller is held by a QPointer and may be destroyed before the
    // field.
    connect(m_edit, &QLineEdit::textChanged, this, [this, onChanged](const QString &text) {
        if (m_controller)
            m_controller->setText(text);
        if (onChanged)
            onChanged(text);
    });
    if (m_controller)
        connect(m_controller, &TextController::textChanged, this, [this](const QString &text) {
            // Typed text comes back here from the controller. Setting it again would move the
            // cursor to the end and clear the undo history, so equal text is skipped.
            if (m_edit->text() != text)
                m_edit->setText(text);
        });
    redraw();
}

QString CustomTextField::hint() const
{
    // The cast holds because m_edit is set only in the constructor, to a HintedLineEdit.
    return static_cast<const HintedLineEdit *>(m_edit)->hint;
}

void CustomTextField::redraw()
{
    // Without a password there is no eye button, so this returns before m_eye is used.
    if (!m_password) {
        m_edit->setEchoMode(QLineEdit::Normal);
        return;
    }
    m_edit->setEchoMode(m_shown ? QLineEdit::Normal : QLineEdit::Password);
    m_eye->setIcon(eyeIcon(m_shown));
    m_eye->setToolTip(m_shown ? QStringLiteral("Hide") : QStringLiteral("Show"));
}
