// The sign-in and password-reset screens driven offscreen against the reference service.

#include "screen/Reset_password.h"
#include "screen/login.h"
#include "screen/routes.h"
#include "services/common_service_dio.h"
#include "services/connectivity.h"
#include "services/databaseServices.h"
#include "services/deviceLocation.h"
#include "support/serviceBackedTest.h"
#include "support/testEnv.h"
#include "support/widgetHelpers.h"
#include "testing/fakeConnectivity.h"
#include "widgets/customtextfeild.h"
#include "widgets/navigator.h"
#include "widgets/theme.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

class SignInScreens : public ServiceBackedTest
{
protected:
    static void SetUpTestSuite()
    {
        const bool started = startService(
            { { "operator01", "Secret@123" }, { "newbie", "Secret@123" } }, [](wire::Json &data) {
                for (wire::Json &account : data["accounts"])
                    if (account["userName"] == "newbie")
                        account["firstLogin"] = true;
            });
        ASSERT_TRUE(started) << s_service->error().toStdString();
    }

    void SetUp() override
    {
        ServiceBackedTest::SetUp();
        Connectivity::install(&m_connectivity);

        registerScreens();
        // The booking screen stands in as a label naming the session it was given.
        Navigator::registerScreen("/home", [this](const SessionValues &session, bool online) {
            m_home = session;
            m_homeOnline = online;
            return new QLabel("home of " + session.userName);
        });
        m_window = std::make_unique<QWidget>();
        m_window->resize(1280, 800);
        m_nav = new Navigator(m_window.get());
        m_nav->resize(1280, 800);
        m_nav->push(Navigator::screenBuilder("/Login")(SessionValues {}, false));
        theme::applyLightTheme(*qApp);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        settle();
    }
    void TearDown() override
    {
        m_window.reset();
        settle();
        Navigator::registerScreen("/home", {});
        Connectivity::install(nullptr);
        ServiceBackedTest::TearDown();
    }

    // Null as soon as another kind of screen is current, which signIn() uses as its sign that the
    // operator got through.
    Login *login() const { return qobject_cast<Login *>(m_nav->currentScreen()); }
    static void type(CustomTextField *field, const QString &text)
    {
        // keyClicks() adds to what the field holds, so a second signIn() in one test would
        // otherwise append to the first name.
        field->lineEdit()->clear();
        QTest::keyClicks(field->lineEdit(), text);
    }
    void signIn(const QString &user, const QString &password)
    {
        // A failed ASSERT leaves only this helper; the calling test runs on with its own checks.
        Login *screen = login();
        ASSERT_NE(screen, nullptr);
        type(screen->userNameField(), user);
        type(screen->passwordField(), password);
        click(screen->loginButton());
        // Ends when the Login screen has been replaced or is idle again. The condition calls
        // login() afresh each time because `screen` may be gone after a successful sign-in.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !login() || !login()->isBusy(); }, 20000));
        settle();
    }

    void press(Qt::Key key)
    {
        // Sent to the window rather than to a widget, so Qt hands the key to whatever has the
        // focus, as with a real keyboard.
        QTest::keyClick(m_window->windowHandle(), key);
        settle();
    }
    // The widgets Tab visits from `start`, in order.
    QList<QWidget *> tabWalk(QWidget *start, int steps)
    {
        // The start widget itself is not in the result: four steps from the user name give the
        // password field, its eye button, the login button and the link.
        start->setFocus(Qt::TabFocusReason);
        QList<QWidget *> visited;
        for (int i = 0; i < steps; ++i) {
            press(Qt::Key_Tab);
            visited << QApplication::focusWidget();
        }
        return visited;
    }
    ResetPaswword *openReset()
    {
        // Skips the sign-in that normally leads here. Pointers into the screen that was current
        // before must not be used afterwards.
        m_nav->replace(new ResetPaswword("newbie"), "/reset-password");
        settle();
        return qobject_cast<ResetPaswword *>(m_nav->currentScreen());
    }

    FakeConnectivity m_connectivity;
    std::unique_ptr<QWidget> m_window;
    Navigator *m_nav = nullptr;
    SessionValues m_home;
    bool m_homeOnline = false;
};

} // namespace

// The order matters: operator01 has to be refused offline before its first successful sign-in,
// because a stored account would be checked against its password instead of asking for a
// connection.
TEST_F(SignInScreens, SignInOpensTheBookingScreenOrSaysWhyNot)
{
    saveShot(m_window.get(), "login_wide");
    EXPECT_TRUE(login()->cantLogInLink()->isVisible());
    EXPECT_EQ(login()->connectionText(), "Connected to Ethernet");

    signIn("operator01", "wrong");
    ASSERT_NE(login(), nullptr);
    EXPECT_EQ(login()->messageLabel()->text(), "Invalid username or password");
    EXPECT_TRUE(login()->messageLabel()->isVisible());

    // The network goes: the connection text and globe follow, and the offline path is taken.
    m_connectivity.set(false);
    // Read without settle(), so the text has to follow the change before the event loop runs
    // again.
    EXPECT_EQ(login()->connectionText(), "No Internet Connection");
    signIn("operator01", "Secret@123");
    EXPECT_EQ(login()->messageLabel()->text(), "Internet connection required to login.");
    m_connectivity.set(true);
    // A change seen by an open screen reads "Reconnected", not the name of the network as at the
    // start. It also clears the refusal left by the offline attempt.
    EXPECT_EQ(login()->connectionText(), "Reconnected");
    EXPECT_FALSE(login()->messageLabel()->isVisible());

    signIn("operator01", "Secret@123");
    EXPECT_EQ(m_nav->currentRouteName(), "/home");
    EXPECT_EQ(m_home.userName, "operator01");
    EXPECT_TRUE(m_homeOnline);
    EXPECT_EQ(m_nav->depth(), 1); // replaced: back never returns to the sign-in

    // Narrow windows drop the "Can't log in?" link.
    auto narrow = std::make_unique<Login>();
    // A second Login in a window of its own, 700 wide against the 1280 at which the link was
    // visible above.
    narrow->resize(700, 700);
    narrow->show();
    settle();
    EXPECT_FALSE(narrow->cantLogInLink()->isVisible());
    saveShot(narrow.get(), "login_narrow");
}

TEST_F(SignInScreens, AServiceMessageWithMarkupIsShownAsItStands)
{
    // The service's refusal quotes what it was sent: read as rich text, "<user>" would vanish,
    // the picture would be drawn and the link followed.
    const QString message
        = "Password for <b>x</b> must not contain <user>, <img src=\":/lib/assets/zor_print.png\"> "
          "or <a href=\"https://elsewhere.example\">this</a> &amp;";
    const QByteArray refusal = QJsonDocument(QJsonObject { { "status", "FAILURE" },
                                                           { "code", "400" },
                                                           { "message", message },
                                                           { "checksum", "" } })
                                   .toJson(QJsonDocument::Compact);
    ASSERT_TRUE(s_service->setFault("auth/login", "raw-error:" + refusal.toStdString()));
    signIn("operator01", "Secret@123");
    s_service->setFault("auth/login", std::nullopt);

    ASSERT_NE(login(), nullptr);
    const QLabel *label = login()->messageLabel();
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(displayedText(label), message);
    EXPECT_EQ(labelsReadingMarkup(m_window.get()), QStringList());
}

TEST_F(SignInScreens, FirstSignInChangesThePasswordThenSignsInAgain)
{
    signIn("newbie", "Secret@123");
    ASSERT_EQ(m_nav->currentRouteName(), "/reset-password");
    auto *reset = qobject_cast<ResetPaswword *>(m_nav->currentScreen());
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->userName(), "newbie");

    // Live advice.
    type(reset->newPasswordField(), "short1!");
    EXPECT_TRUE(reset->ruleLabel()->isVisible());
    type(reset->newPasswordField(), "NEWPASS1!"); // no lower-case letter needed
    EXPECT_FALSE(reset->ruleLabel()->isVisible());
    type(reset->confirmPasswordField(), "NEWPASS1?");
    EXPECT_EQ(reset->mismatchLabel()->text(), "New Password and Confirm Password do not match.");
    saveShot(m_window.get(), "reset_password");

    // Pressing "Update Password" compares both fields.
    type(reset->oldPasswordField(), "Secret@123");
    click(reset->updateButton());
    settle();
    EXPECT_EQ(reset->messageLabel()->text(), "New Password and Confirm Password do not match.");

    type(reset->confirmPasswordField(), "NEWPASS1!");
    click(reset->updateButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_nav->currentRouteName() == "/Login"; }, 20000));
    settle();

    // Signed in with the new password, the operator reaches the booking screen.
    signIn("newbie", "NEWPASS1!");
    EXPECT_EQ(m_nav->currentRouteName(), "/home");
    EXPECT_EQ(m_home.userName, "newbie");
    EXPECT_EQ(RawDb(dbFile())
                  .scalar("SELECT count(*) FROM user_auth WHERE ua_user_name = 'newbie'")
                  .toInt(),
              1);
}

TEST_F(SignInScreens, EnterInTheLastFieldActsAsTheButtonAndTabFollowsTheCard)
{
    // Offline and unknown: the sign-in answers at once with its reason.
    m_connectivity.set(false);
    Login *screen = login();
    ASSERT_NE(screen, nullptr);
    // The eye is for the pointer: Tab goes from field to field.
    EXPECT_EQ(tabWalk(screen->userNameField()->lineEdit(), 3),
              (QList<QWidget *> { screen->passwordField()->lineEdit(), screen->loginButton(),
                                  screen->cantLogInLink() }));

    type(screen->userNameField(), "stranger");
    type(screen->passwordField(), "whatever");
    screen->passwordField()->lineEdit()->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isBusy(); }, 20000));
    EXPECT_EQ(screen->messageLabel()->text(), "Internet connection required to login.");
    screen->setMessage(QString());
    press(Qt::Key_Enter); // the keypad's Enter too
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isBusy(); }, 20000));
    EXPECT_EQ(screen->messageLabel()->text(), "Internet connection required to login.");

    ResetPaswword *reset = openReset();
    ASSERT_NE(reset, nullptr);
    auto *cantReset = reset->findChild<QPushButton *>("cantResetPassword");
    EXPECT_EQ(tabWalk(reset->oldPasswordField()->lineEdit(), 4),
              (QList<QWidget *> { reset->newPasswordField()->lineEdit(),
                                  reset->confirmPasswordField()->lineEdit(), reset->updateButton(),
                                  cantReset }));
    type(reset->oldPasswordField(), "Secret@123");
    type(reset->newPasswordField(), "NEWPASS1!");
    type(reset->confirmPasswordField(), "NEWPASS1?");
    reset->confirmPasswordField()->lineEdit()->setFocus();
    press(Qt::Key_Return);
    EXPECT_EQ(reset->messageLabel()->text(), "New Password and Confirm Password do not match.");
}

TEST_F(SignInScreens, ALongMessageMakesTheCardGrowInsteadOfSqueezingIt)
{
    const QString longMessage
        = QString("The ticketing service could not be reached, try again later. ").repeated(5);
    struct Screen
    {
        SignInFrame *frame;
        QList<CustomTextField *> fields;
        QPushButton *button;
        QPushButton *link;
    };
    Login *screen = login();
    ASSERT_NE(screen, nullptr);
    const Screen loginScreen { screen,
                               { screen->userNameField(), screen->passwordField() },
                               screen->loginButton(),
                               screen->cantLogInLink() };
    auto check = [&](const Screen &s, const char *name) {
        SCOPED_TRACE(name);
        for (const QString &message : { longMessage, QString(), longMessage }) {
            s.frame->setMessage(message);
            settle();
            QWidget *card = s.button->parentWidget();
            const QRect button(s.button->mapTo(card, QPoint()), s.button->size());
            const QRect link(s.link->mapTo(card, QPoint()), s.link->size());
            EXPECT_FALSE(button.intersects(link)) << "the button covers the link";
            EXPECT_GE(link.top(), button.bottom());
            EXPECT_LE(link.bottom(), card->height()) << "the link stays on the card";
            for (CustomTextField *field : s.fields)
                EXPECT_GE(field->height(), field->sizeHint().height()) << "a field is squeezed";
            if (!message.isEmpty()) {
                const QLabel *label = s.frame->messageLabel();
                EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                    << "every line of the message shows";
            }
        }
        saveShot(m_window.get(), QString("%1_long_message").arg(name));
    };
    check(loginScreen, "login");

    ResetPaswword *reset = openReset();
    ASSERT_NE(reset, nullptr);
    check({ reset,
            { reset->oldPasswordField(), reset->newPasswordField(), reset->confirmPasswordField() },
            reset->updateButton(),
            reset->findChild<QPushButton *>("cantResetPassword") },
          "reset");
}

TEST_F(SignInScreens, TheConnectionTextNamesThePlatformState)
{
    struct Case
    {
        NetworkState state;
        QString text;
        bool connected;
    };
    const QList<Case> cases = {
        { NetworkState::Mobile, "Connected to Mobile Network", true },
        { NetworkState::WiFi, "Connected to Wi-Fi", true },
        { NetworkState::Ethernet, "Connected to Ethernet", true },
        { NetworkState::None, "No Internet Connection", false },
        { NetworkState::Unknown, "Checking...", false }, // nothing known: as it was
        { NetworkState::Other, "Checking...", false },
    };
    for (const Case &c : cases) {
        m_connectivity.setState(c.state);
        Login screen;
        EXPECT_EQ(screen.connectionText(), c.text);
        EXPECT_EQ(screen.isConnected(), c.connected) << c.text.toStdString();
        EXPECT_EQ(screen.globe()->toolTip(), connectivity::describe(c.state));
        ResetPaswword reset("newbie");
        EXPECT_EQ(reset.globe()->property("globeColor").value<QColor>(),
                  theme::connectionColour(c.connected));
    }
    // Any change but to none connects.
    m_connectivity.setState(NetworkState::None);
    Login screen;
    m_connectivity.setState(NetworkState::Other);
    EXPECT_EQ(screen.connectionText(), "Reconnected");
    EXPECT_TRUE(screen.isConnected());
}
