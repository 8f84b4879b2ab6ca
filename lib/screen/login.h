#pragma once

#include "screen/signInFrame.h"

struct SignInOutcome;

class QPushButton;
class TextController;
class CustomTextField;

// The first screen: sign-in online against the ticketing service or offline against the stored
// account; "Can't log in?" saves the activity log.
class Login : public SignInFrame
{
    Q_OBJECT
public:
    explicit Login(QWidget *parent = nullptr);

    QString connectionText() const { return m_connectionText; }
    bool isConnected() const { return m_connected; }
    bool isBusy() const { return m_busy; }
    CustomTextField *userNameField() const { return m_userField; }
    CustomTextField *passwordField() const { return m_passwordField; }
    QPushButton *loginButton() const { return m_loginButton; }
    QPushButton *cantLogInLink() const { return m_cantLogIn; }

    // "Login": runs the sign-in and opens what it leads to.
    void _login();
    void _checkInternetConnection();
    void _onConnectivityChanged(bool connected);

private:
    void signInEnded(const SignInOutcome &outcome);
    void setBusy(bool busy);

    TextController *m_user;
    TextController *m_password;
    CustomTextField *m_userField;
    CustomTextField *m_passwordField;
    QPushButton *m_loginButton;
    QPushButton *m_cantLogIn;
    QString m_connectionText = QStringLiteral("Checking...");
    bool m_connected = false;
    bool m_busy = false;
};
