// The sync prompt after an online sign-in, and a run as the operator sees it.

#include "screen/home_page.h"
#include "services/signInService.h"
#include "support/runTask.h"
#include "support/serviceBackedTest.h"
#include "support/widgetHelpers.h"
#include "testing/fakeConnectivity.h"
#include "testing/storeRows.h"
#include "widgets/modalDialog.h"
#include "widgets/navigator.h"
#include "widgets/sync_loader.h"
#include "widgets/theme.h"
#include "widgets/toster.h"

#include <QPushButton>

namespace {

// Shows the home page in a real window with a signed-in session, and looks dialogs up by object
// name as the operator would meet them. Connectivity is faked, while the uploads go to the running
// service.
class SyncScreens : public ServiceBackedTest
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(startService({ { "operator01", "Secret@123" } })); }

    void SetUp() override
    {
        ServiceBackedTest::SetUp();
        Connectivity::install(&m_net);
        const SignInOutcome signedIn
            = test_support::runTask(SignInService::loginFromAPI("operator01", "Secret@123"));
        ASSERT_EQ(signedIn.next, SignInOutcome::Next::Home) << signedIn.message.toStdString();
        m_session = signedIn.session;
        m_window = std::make_unique<QWidget>();
        m_window->resize(1280, 800);
        // The window is the parent and deletes the navigator with it, so the plain pointer must
        // not be used after the window is gone.
        m_nav = new Navigator(m_window.get());
        m_nav->resize(1280, 800);
        theme::applyLightTheme(*qApp); // the program's looks, for the screenshots
        m_window->show();
    }
    void TearDown() override
    {
        // The window goes first and pending events are run, so that its pages are gone before the
        // connectivity they may ask about is taken away.
        m_window.reset();
        settle();
        Connectivity::install(nullptr);
        ServiceBackedTest::TearDown();
    }

    void unsyncedOrder()
    {
        store_rows::addOrder({ .orderNo = "ORD1",
                               .userId = "operator01",
                               .counterName = "CNT01",
                               .bookedDate = "2024-05-01",
                               .nationality = "Indian",
                               .nationalityCode = 101,
                               .adultCount = 1,
                               .childCount = 0,
                               .amount = 40.0,
                               .paymentMethod = "Cash",
                               .status = "PRINTED",
                               .syncStatus = "",
                               .createdAt = "2024-05-01 10:00:00.000" });
    }
    void openHome(bool online)
    {
        // Each call puts a fresh page in place, since the offer to sync is decided when the home
        // page opens.
        m_nav->replace(new HomePage(m_session, online), "/home");
        settle();
    }
    ModalDialog *dialog(const char *name) const
    {
        // Gives null when no visible dialog has the name, so the tests use it to check for absence
        // as well.
        return visible<ModalDialog>(m_window.get(), name).value(0);
    }

    FakeConnectivity m_net;
    SessionValues m_session;
    std::unique_ptr<QWidget> m_window;
    Navigator *m_nav = nullptr;
};

} // namespace

// The prompt needs three things at once: an online sign-in, a connection and waiting data. The
// first two openings each lack one of them while the order is waiting, and the last one lacks the
// data.
TEST_F(SyncScreens, OnlineSignInWithWaitingDataOffersASyncThatRunsToTheEnd)
{
    unsyncedOrder();
    openHome(false); // an offline sign-in: no prompt
    EXPECT_EQ(dialog("syncPrompt"), nullptr);
    m_net.set(false);
    openHome(true); // no connection: no prompt
    EXPECT_EQ(dialog("syncPrompt"), nullptr);
    m_net.set(true);

    openHome(true);
    ModalDialog *prompt = dialog("syncPrompt");
    ASSERT_NE(prompt, nullptr);
    saveShot(m_window.get(), "sync_prompt");
    click(prompt->findChild<QPushButton *>("syncPromptButton"));
    // The run shows its progress while the upload is on its way, then the success dialog.
    EXPECT_NE(dialog("syncProgress"), nullptr);
    // The upload is a real request, so the dialog is waited for, up to 20 seconds, instead of
    // being expected at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog("syncSuccess") != nullptr; }, 20000));
    EXPECT_EQ(dialog("syncProgress"), nullptr);
    EXPECT_EQ(dialog("syncPrompt"), nullptr);
    settle(); // the dialog's content is laid out
    saveShot(m_window.get(), "sync_success");
    EXPECT_EQ(
        RawDb(dbFile()).scalar("SELECT sm_sync_status FROM sync_mstr WHERE sm_ticket_id = 'ORD1'"),
        "Success");
    click(dialog("syncSuccess")->findChild<QPushButton *>("syncOkay"));
    settle();
    EXPECT_EQ(dialog("syncSuccess"), nullptr);

    // Nothing waits any more: no prompt.
    openHome(true);
    EXPECT_EQ(dialog("syncPrompt"), nullptr);
}

// The row names an order that was not added to the store, so no unsent order is waiting and the
// prompt can come only from the batch marked Fail.
TEST_F(SyncScreens, AFailedBatchAloneIsReasonToOfferASync)
{
    DatabaseService::instance().exec(
        "INSERT INTO sync_mstr (sm_btch_id, sm_ticket_id, sm_sync_status) "
        "VALUES ('CNT01123456', 'GONE', 'Fail')");
    openHome(true);
    EXPECT_NE(dialog("syncPrompt"), nullptr);
}
