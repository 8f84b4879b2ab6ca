#include "screen/login.h"

#include "screen/Reset_password.h"
#include "screen/routes.h"
#include "services/activityLog.h"
#include "services/connectivity.h"
#include "services/databaseServices.h"
#include "services/deviceLocation.h"
#include "services/signInService.h"
#include "widgets/customtextfeild.h"
#include "widgets/navigator.h"
#include "widgets/plainLabel.h"
#include "widgets/textController.h"
#include "widgets/theme.h"
#include "widgets/toster.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QLabel *caption(const QString &text)
{
    auto *label = plainLabel(text);
    label->setFont(theme::font(14, QFont::DemiBold));
    return label;
}

QPushButton *accentButton(const QString &text)
{
    auto *button = new QPushButton(text);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(42);
    theme::setRole(button, "primary");
    return button;
}

} // namespace

Login::Login(QWidget *parent)
    : SignInFrame(QStringLiteral("Sign In"), parent)
    , m_user(new TextController(QString(), this))
    , m_password(new TextController(QString(), this))
{
    setObjectName(QStringLiteral("Login"));
    // The position is looked up while the operator types, so the sign-in finds it ready.
    QTimer::singleShot(0, this, [] { LocationSource::current().prefetch(); });
    m_userField = new CustomTextField(QStringLiteral("Enter user name"), m_user);
    m_userField->setObjectName(QStringLiteral("userNameField"));
    m_passwordField
        = new CustomTextField(QStringLiteral("Enter password"), m_password, /*password=*/true);
    m_passwordField->setObjectName(QStringLiteral("passwordField"));
    form()->addWidget(caption(QStringLiteral("User Name")));
    form()->addWidget(m_userField);
    form()->addWidget(caption(QStringLiteral("Password")));
    form()->addWidget(m_passwordField);

    m_loginButton = accentButton(QStringLiteral("Login"));
    m_loginButton->setObjectName(QStringLiteral("loginButton"));
    form()->addWidget(m_loginButton);
    connect(m_loginButton, &QPushButton::clicked, this, [this] { _login(); });

    m_cantLogIn = new QPushButton(QStringLiteral("Can't log in?"));
    m_cantLogIn->setObjectName(QStringLiteral("cantLogIn"));
    m_cantLogIn->setCursor(Qt::PointingHandCursor);
    theme::setRole(m_cantLogIn, "link");
    form()->addWidget(m_cantLogIn, 0, Qt::AlignRight);
    showOnlyWhenWide(m_cantLogIn);
    connect(m_cantLogIn, &QPushButton::clicked, this, [this] { showDateRangePickerPopup(); });

    // Enter in the password field signs in as "Login" does (click() does nothing while busy).
    connect(m_passwordField->lineEdit(), &QLineEdit::returnPressed, m_loginButton,
            &QPushButton::click);
    // Tab follows the card from top to bottom.
    QWidget::setTabOrder(m_userField->lineEdit(), m_passwordField->lineEdit());
    QWidget *last = m_passwordField->lineEdit();
    if (QWidget *eye = m_passwordField->eyeButton()) {
        QWidget::setTabOrder(last, eye);
        last = eye;
    }
    QWidget::setTabOrder(last, m_loginButton);
    QWidget::setTabOrder(m_loginButton, m_cantLogIn);

    _checkInternetConnection();
    connect(&Connectivity::current(), &Connectivity::changed, this, &Login::_onConnectivityChanged);
}

void Login::_checkInternetConnection()
{
    // Mobile, Wi-Fi or Ethernet: connected; none: not; anything else keeps "Checking..." and false.
    const NetworkState state = Connectivity::current().state();
    const QString text = SignInService::connectionTextOnOpening(state);
    // An empty text means the state decides nothing, so both members keep their values. With a
    // text but no flag, value_or() likewise keeps the earlier flag.
    if (!text.isEmpty()) {
        m_connectionText = text;
        m_connected = connectivity::flagOnOpening(state).value_or(m_connected);
    }
    setConnected(m_connected);
}

void Login::_onConnectivityChanged(bool connected)
{
    // Coming back online also clears the message on the card, while losing the network leaves it
    // standing. The text set here is what the next _login() passes on.
    m_connected = connected;
    if (connected) {
        m_connectionText = QStringLiteral("Reconnected");
        setMessage(QString());
    } else {
        m_connectionText = SignInService::noConnectionText();
    }
    setConnected(connected);
}

void Login::setBusy(bool busy)
{
    m_busy = busy;
    m_loginButton->setEnabled(!busy);
}

void Login::_login()
{
    if (m_busy)
        return;
    setBusy(true);
    setMessage(QString());
    QCoro::connect(SignInService::_login(m_user->text(), m_password->text(), m_connectionText),
                   this, [this](const SignInOutcome &outcome) { signInEnded(outcome); });
}

void Login::signInEnded(const SignInOutcome &outcome)
{
    setBusy(false);
    if (outcome.toast)
        showToastOrSnackBar(this, *outcome.toast, false);
    setMessage(outcome.message);

    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        return;
    if (outcome.next == SignInOutcome::Next::Home) {
        if (const Navigator::ScreenBuilder home = Navigator::screenBuilder(routes::home))
            navigator->replace(home(outcome.session, outcome.online), routes::home);
    } else if (outcome.next == SignInOutcome::Next::ResetPassword) {
        navigator->replace(new ResetPaswword(outcome.resetUserName), routes::resetPassword);
    } else if (!outcome.message.isEmpty()) {
        // Refused: the operator types the password again where it was typed.
        m_passwordField->lineEdit()->setFocus();
        m_passwordField->lineEdit()->selectAll();
    }
}
