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
#include "widgets/customtextfeild.h"
#include "widgets/navigator.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

class SignInScreens : public ServiceBackedTest
{
protected:
    static void SetUpTestSuite()
    {
        const bool started = startService({ { "operator01", "Secret@123" }, { "newbie", "Secret@123" } },
                                              [](wire::Json &data) {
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
        m_nav->push(Navigator::screenBuilder("/Login")(SessionValues{}, false));
        m_window->show();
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

    Login *login() const { return qobject_cast<Login *>(m_nav->currentScreen()); }
    static void type(CustomTextField *field, const QString &text)
    {
        field->lineEdit()->clear();
        QTest::keyClicks(field->lineEdit(), text);
    }
    void signIn(const QString &user, const QString &password)
    {
        Login *screen = login();
        ASSERT_NE(screen, nullptr);
        type(screen->userNameField(), user);
        type(screen->passwordField(), password);
        click(screen->loginButton());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !login() || !login()->isBusy(); }, 20000));
        settle();
    }

    FakeConnectivity m_connectivity;
    std::unique_ptr<QWidget> m_window;
    Navigator *m_nav = nullptr;
    SessionValues m_home;
    bool m_homeOnline = false;
};

} // namespace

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
    EXPECT_EQ(login()->connectionText(), "No Internet Connection");
    signIn("operator01", "Secret@123");
    EXPECT_EQ(login()->messageLabel()->text(), "Internet connection required to login.");
    m_connectivity.set(true);
    EXPECT_EQ(login()->connectionText(), "Reconnected");
    EXPECT_FALSE(login()->messageLabel()->isVisible());

    signIn("operator01", "Secret@123");
    EXPECT_EQ(m_nav->currentRouteName(), "/home");
    EXPECT_EQ(m_home.userName, "operator01");
    EXPECT_TRUE(m_homeOnline);
    EXPECT_EQ(m_nav->depth(), 1); // replaced: back never returns to the sign-in

    // Narrow windows drop the "Can't log in?" link.
    auto narrow = std::make_unique<Login>();
    narrow->resize(700, 700);
    narrow->show();
    settle();
    EXPECT_FALSE(narrow->cantLogInLink()->isVisible());
    saveShot(narrow.get(), "login_narrow");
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
    EXPECT_EQ(RawDb(dbFile()).scalar("SELECT count(*) FROM user_auth WHERE ua_user_name = 'newbie'").toInt(), 1);
}
