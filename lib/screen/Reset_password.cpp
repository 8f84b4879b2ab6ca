/*
 * Builds the password-change form on a sign-in card and carries out the change. Typing in the new
 * and confirm fields runs the password_reset checks, whose message appears under the field through
 * showAdvice. The button, or Enter in the last field, starts an asynchronous request with m_busy
 * set; resetEnded clears the flag, shows the result and, on success, replaces this screen with the
 * sign-in one.
 */
#include "screen/Reset_password.h"

#include "screen/routes.h"
#include "services/connectivity.h"
#include "services/passwordResetService.h"
#include "widgets/customtextfeild.h"
#include "widgets/navigator.h"
#include "widgets/plainLabel.h"
#include "widgets/textController.h"
#include "widgets/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The label starts hidden, so the form shows no gap under a field until showAdvice has a message
// for it.
QLabel *advice()
{
    auto *label = plainLabel();
    label->setWordWrap(true);
    label->setFont(theme::font(12));
    theme::setRole(label, "error");
    label->hide();
    return label;
}
// An empty text is how the checks report that nothing is wrong: the label is then hidden rather
// than shown blank.
void showAdvice(QLabel *label, const QString &text)
{
    label->setText(text);
    label->setVisible(!text.isEmpty());
}
} // namespace

ResetPaswword::ResetPaswword(const QString &userName, QWidget *parent)
    : SignInFrame(QStringLiteral("Reset Password"), parent)
    , m_userName(userName)
    , m_old(new TextController(QString(), this))
    , m_new(new TextController(QString(), this))
    , m_confirm(new TextController(QString(), this))
{
    setObjectName(QStringLiteral("ResetPaswword"));
    m_rule = advice();
    m_rule->setObjectName(QStringLiteral("ruleMessage"));
    m_mismatch = advice();
    m_mismatch->setObjectName(QStringLiteral("mismatchMessage"));

    m_oldField = new CustomTextField(QStringLiteral("Enter old password"), m_old, true);
    m_newField = new CustomTextField(
        QStringLiteral("Enter new password"), m_new, true, false,
        [this](const QString &text) { showAdvice(m_rule, password_reset::ruleMessage(text)); });
    m_confirmField = new CustomTextField(
        QStringLiteral("Enter confirm password"), m_confirm, true, false,
        [this](const QString &text) {
            showAdvice(m_mismatch, password_reset::mismatchMessage(m_new->text(), text));
        });
    // Each row is a caption, its field and, where the third entry is not null, the message label
    // beneath it. The old password has no check while typing, hence its null.
    for (auto [title, field, below] :
         { std::tuple { QStringLiteral("Old Password"), m_oldField, (QLabel *)nullptr },
           std::tuple { QStringLiteral("New Password"), m_newField, m_rule },
           std::tuple { QStringLiteral("Confirm Password"), m_confirmField, m_mismatch } }) {
        auto *label = plainLabel(title);
        label->setFont(theme::font(14, QFont::DemiBold));
        form()->addWidget(label);
        form()->addWidget(field);
        if (below)
            form()->addWidget(below);
    }

    m_update = new QPushButton(QStringLiteral("Update Password"));
    m_update->setObjectName(QStringLiteral("updatePassword"));
    m_update->setMinimumHeight(42);
    theme::setRole(m_update, "primary");
    form()->addWidget(m_update);
    connect(m_update, &QPushButton::clicked, this, [this] { resetPasswordHandler(); });

    auto *cantReset = new QPushButton(QStringLiteral("Can't reset password?"));
    cantReset->setObjectName(QStringLiteral("cantResetPassword"));
    cantReset->setCursor(Qt::PointingHandCursor);
    theme::setRole(cantReset, "link");
    form()->addWidget(cantReset, 0, Qt::AlignRight);
    connect(cantReset, &QPushButton::clicked, this, [this] { showDateRangePickerPopup(); });

    // Enter in the last field updates the password as the button does (not while busy).
    connect(m_confirmField->lineEdit(), &QLineEdit::returnPressed, m_update, &QPushButton::click);
    // Tab follows the card from top to bottom.
    QWidget *last = nullptr;
    for (CustomTextField *field : { m_oldField, m_newField, m_confirmField }) {
        for (QWidget *w : { static_cast<QWidget *>(field->lineEdit()),
                            static_cast<QWidget *>(field->eyeButton()) }) {
            if (last && w)
                QWidget::setTabOrder(last, w);
            // A field without an eye button gives null here; keeping the earlier widget lets the
            // Tab chain run on past the gap.
            last = w ? w : last;
        }
    }
    QWidget::setTabOrder(last, m_update);
    QWidget::setTabOrder(m_update, cantReset);

    // Mobile, Wi-Fi or Ethernet: connected; none: not; anything else leaves it as it is.
    setConnected(Connectivity::current().flagOnOpening().value_or(false));
    connect(&Connectivity::current(), &Connectivity::changed, this, &ResetPaswword::setConnected);
}

void ResetPaswword::resetPasswordHandler()
{
    // The disabled button stops clicks, but this method is public, so a direct call during a
    // running request must be turned away as well.
    if (m_busy)
        return;
    m_busy = true;
    m_update->setEnabled(false);
    setMessage(QString());
    // With `this` as context, the callback is dropped if the screen is destroyed before the
    // request ends, so resetEnded never runs on a dead object.
    QCoro::connect(password_reset::resetPasswordHandler(m_userName, m_old->text(), m_new->text(),
                                                        m_confirm->text()),
                   this, [this](const password_reset::Outcome &outcome) { resetEnded(outcome); });
}

void ResetPaswword::resetEnded(const password_reset::Outcome &outcome)
{
    // The form is unlocked before the outcome is looked at, so a refused change can be corrected
    // and sent again.
    m_busy = false;
    m_update->setEnabled(true);
    setMessage(outcome.message);
    if (outcome.done) {
        Navigator *navigator = Navigator::of(this);
        // Without a surrounding navigator or a registered login screen the form stays open with
        // its message showing.
        const Navigator::ScreenBuilder login = Navigator::screenBuilder(routes::login);
        if (navigator && login)
            navigator->replace(login(SessionValues {}, false), routes::login);
    }
}
