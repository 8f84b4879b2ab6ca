/*
 * Declares a sign-in card screen that changes one user's password: resetPasswordHandler sends the
 * request, resetEnded receives its outcome, and the accessors hand out the widgets.
 */
#pragma once

#include "screen/signInFrame.h"

namespace password_reset {
// A forward declaration is enough because Outcome appears here just as a reference.
struct Outcome;
}

class QLabel;
class QPushButton;
class TextController;
class CustomTextField;

// The password change of a first sign-in: old, new and confirmed password; on success the
// sign-in screen returns.
class ResetPaswword : public SignInFrame
{
    Q_OBJECT
public:
    explicit ResetPaswword(const QString &userName, QWidget *parent = nullptr);

    const QString &userName() const { return m_userName; }
    CustomTextField *oldPasswordField() const { return m_oldField; }
    CustomTextField *newPasswordField() const { return m_newField; }
    CustomTextField *confirmPasswordField() const { return m_confirmField; }
    QLabel *ruleLabel() const { return m_rule; }
    QLabel *mismatchLabel() const { return m_mismatch; }
    QPushButton *updateButton() const { return m_update; }

    void resetPasswordHandler();

private:
    void resetEnded(const password_reset::Outcome &outcome);

    QString m_userName;
    // The three controllers are children of the screen and hold the typed texts that
    // resetPasswordHandler reads.
    TextController *m_old;
    TextController *m_new;
    TextController *m_confirm;
    CustomTextField *m_oldField;
    CustomTextField *m_newField;
    CustomTextField *m_confirmField;
    QLabel *m_rule;
    QLabel *m_mismatch;
    QPushButton *m_update;
    // True from the sending of a request until resetEnded; a second request is ignored meanwhile.
    bool m_busy = false;
};
