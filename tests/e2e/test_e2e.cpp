// An operator's whole day, screen by screen, in one process: first sign-in online, two sales
// (one printed and confirmed, one cancelled), the upload, history and reports with their files
// read back, sign-out through the reconciliation, an offline sign-in, a forced sign-out and the
// offline sign-in it rules out. The service it runs against: see counterDay.h.

#include "e2e/counterDay.h"

namespace {
using OperatorDay = CounterDay;
} // namespace

TEST_F(OperatorDay, FromFirstSignInToForcedSignOut)
{
    const QString user = m_service.user;

    // First sign-in on this counter, online: the account and the master data are stored.
    ASSERT_NO_FATAL_FAILURE(signIn(user, m_service.password));
    ASSERT_EQ(route(), "/home") << screen<Login>()->messageLabel()->text().toStdString();
    EXPECT_EQ(local("SELECT count(*) FROM user_auth WHERE ua_user_name = '" + user + "'"), 1);
    EXPECT_GT(local("SELECT count(*) FROM monuments_dtls WHERE md_ua_user_name = '" + user + "'"),
              0);
    EXPECT_GT(local("SELECT count(*) FROM fees_mstr WHERE fm_nationality = 'Indian'"), 0);
    EXPECT_EQ(local("SELECT count(*) FROM audit_log WHERE adl_mode = 'Online'"), 1);
    EXPECT_EQ(shown<ModalDialog>("syncPrompt"), nullptr) << "nothing waits to be sent";

    // A sale of two adults and a child, printed and confirmed.
    ASSERT_NO_FATAL_FAILURE(book(2, 1));
    ASSERT_NO_FATAL_FAILURE(printAll());
    EXPECT_EQ(m_printer->jobs(), 1);
    EXPECT_TRUE(pdfText(m_printer->path()).contains("CHILD"));
    EXPECT_TRUE(
        run("pdfinfo", { m_printer->path() }).contains(QRegularExpression("Pages:\\s+3\\n")));
    click(shown<QPushButton>("confirmTicketsButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen<HomePage>() != nullptr; }, kWait));
    const auto printed = RawDb(m_root.filePath("databases/mirel_zor.db"))
                             .query("SELECT om_order_no, om_amount, om_status FROM order_mstr");
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0][2].toString(), "PRINTED");
    const QString printedOrder = printed[0][0].toString();
    const double amount = printed[0][1].toDouble();
    EXPECT_EQ(
        local("SELECT count(*) FROM ticket_mstr WHERE tm_om_order_no = '" + printedOrder + "'"), 3);

    // A second sale, cancelled after printing, with a reason.
    ASSERT_NO_FATAL_FAILURE(book(1, 0));
    ASSERT_NO_FATAL_FAILURE(printAll());
    click(shown<QPushButton>("cancelTicketsButton"));
    settle();
    auto *reason = shown<QPlainTextEdit>("cancelReasonField");
    ASSERT_NE(reason, nullptr);
    QTest::keyClicks(reason, "visitor changed plans");
    click(shown<QPushButton>("cancelReasonSubmit"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen<HomePage>() != nullptr; }, kWait));
    EXPECT_EQ(local("SELECT count(*) FROM order_mstr WHERE om_status = 'CANCELLED' AND "
                    "om_cancellation_reason = 'visitor changed plans'"),
              1);

    // The upload, from the profile menu: both orders reach the service, each in a "Success" batch.
    ASSERT_NO_FATAL_FAILURE(profileMenu("Sync with Server"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shown<ModalDialog>("syncSuccess") != nullptr; }, kWait));
    click(shown<ModalDialog>("syncSuccess")->findChild<QPushButton *>("syncOkay"));
    EXPECT_EQ(
        local(
            "SELECT count(DISTINCT sm_ticket_id) FROM sync_mstr WHERE sm_sync_status = 'Success'"),
        2);
    EXPECT_EQ(local("SELECT count(*) FROM order_mstr WHERE om_sync_status = 'True'"), 2);
    if (!m_service.external) {
        const QString orders = m_own->ordersFile();
        EXPECT_EQ(count("SELECT count(*) FROM uploaded_orders", orders), 2);
        EXPECT_EQ(
            count("SELECT count(*) FROM uploaded_orders WHERE order_no = '" + printedOrder + "'",
                  orders),
            1);
    }

    // History: today's cash summary of printed orders and the day report of every ticket, each
    // saved in the three formats and read back.
    click(shown<QPushButton>("linkHISTORY"));
    auto *history = screen<HistoryPage>();
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return history->cashSummary().size() == 1 && history->dayReport().size() == 4; },
        kWait));
    const QString amountText = realText(amount);
    {
        const QJsonArray xlsx = xlsxRows(download(history, 0, "Cash Summary Report Printed "));
        ASSERT_EQ(xlsx.size(), 6);
        EXPECT_EQ(xlsx[5].toArray()[0].toString(), "Indian");
        EXPECT_EQ(xlsx[5].toArray()[4].toInt(), 2) << "adults";
        const QJsonArray csv = csvRows(download(history, 1, "Cash Summary Report Printed "));
        ASSERT_EQ(csv.size(), 6);
        EXPECT_EQ(csv[1].toArray()[1].toString(), user);
        EXPECT_EQ(csv[5].toArray().last().toString(), amountText);
        const QString pdf = pdfText(download(history, 2, "Cash Summary Report Printed "));
        EXPECT_TRUE(pdf.contains("Indian") && pdf.contains(amountText)) << pdf.toStdString();
    }
    history->tabBar()->setCurrentIndex(HistoryPage::DayReportTab);
    settle();
    {
        const QJsonArray xlsx = xlsxRows(download(history, 0, "Day Report "));
        const QJsonArray csv = csvRows(download(history, 1, "Day Report "));
        ASSERT_EQ(csv.size(), xlsx.size());
        ASSERT_EQ(csv.size(), 5 + 4) << "title lines, headings, four tickets";
        QStringList statuses;
        for (int r = 5; r < csv.size(); ++r)
            for (const QJsonValue &cell : csv[r].toArray())
                if (cell.toString() == "PRINTED" || cell.toString() == "CANCELLED")
                    statuses << cell.toString();
        statuses.sort();
        EXPECT_EQ(statuses, QStringList({ "CANCELLED", "PRINTED", "PRINTED", "PRINTED" }));
        const QString pdf = pdfText(download(history, 2, "Day Report "));
        EXPECT_TRUE(pdf.contains("Day Report") && pdf.contains("CANCELLED")) << pdf.toStdString();
    }

    // Reports: the syncing tab shows every printed order of this counter synced.
    click(shown<QPushButton>("linkREPORTS"));
    auto *reports = screen<ReportPage>();
    ASSERT_NE(reports, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports->syncReport().size() == 1; }, kWait));
    reports->tabBar()->setCurrentIndex(ReportPage::SyncingReports);
    settle();
    auto *table = reports->body()->findChild<ReportTable *>();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowTexts(0).last(), "100.0%");
    saveShot(window(), "e2e_reports_sync");

    // Sign-out through the reconciliation: its totals are the printed order's.
    ASSERT_NO_FATAL_FAILURE(profileMenu("Logout"));
    auto *dialog = shown<ModalDialog>("logoutDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>("logoutCell_1_1")->text(), "3");
    EXPECT_EQ(dialog->findChild<QLabel *>("logoutCell_1_2")->text(), amountText);
    EXPECT_EQ(dialog->findChild<QLabel *>("logoutCell_5_2")->text(), amountText);
    dialog->findChild<QCheckBox *>("logoutConfirm")->setChecked(true);
    click(dialog->findChild<QPushButton *>("logoutSignOut"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen<Login>() != nullptr; }, kWait));
    EXPECT_EQ(local("SELECT count(*) FROM audit_log WHERE adl_logout_at IS NOT NULL"), 1);

    // Without a network the stored account signs in.
    m_net.set(false);
    ASSERT_NO_FATAL_FAILURE(signIn(user, m_service.password));
    ASSERT_EQ(route(), "/home") << screen<Login>()->messageLabel()->text().toStdString();
    EXPECT_EQ(local("SELECT count(*) FROM audit_log WHERE adl_mode = 'Offline'"), 1);

    // The forced sign-out removes the operator's account and master data; the sales stay.
    ASSERT_NO_FATAL_FAILURE(profileMenu("Force Logout"));
    dialog = shown<ModalDialog>("logoutDialog");
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QCheckBox *>("logoutConfirm")->setChecked(true);
    click(dialog->findChild<QPushButton *>("logoutSignOut"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen<Login>() != nullptr; }, kWait));
    EXPECT_EQ(local("SELECT count(*) FROM user_auth"), 0);
    EXPECT_EQ(local("SELECT count(*) FROM monuments_dtls"), 0);
    EXPECT_EQ(local("SELECT count(*) FROM order_mstr"), 2);

    // ...so the next offline sign-in is refused.
    ASSERT_NO_FATAL_FAILURE(signIn(user, m_service.password));
    ASSERT_NE(screen<Login>(), nullptr);
    EXPECT_EQ(screen<Login>()->messageLabel()->text(), "Internet connection required to login.");
}
