// Sign-out through the cash reconciliation, forced sign-out, the activity-log export and the
// strict reading of the master-data reply.

#include "models/master_data_model.h"
#include "platform/paths.h"
#include "services/activityLogExport.h"
#include "services/databaseServices.h"
#include "services/signOutService.h"
#include "support/hostProcess.h"
#include "support/testEnv.h"
#include "support/widgetHelpers.h"
#include "testing/storeRows.h"
#include "widgets/activityLogFlow.h"
#include "widgets/customAppBar.h"
#include "widgets/modalDialog.h"
#include "widgets/navigator.h"
#include "widgets/toster.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace {

// The rows of a CSV file as Python's csv module reads them.
QJsonArray csvLines(const QString &path)
{
    HostProcess python;
    python.start("/usr/bin/python3",
                 { "-c",
                   "import csv,sys,json; print(json.dumps(list(csv.reader(open(sys.argv[1], "
                   "newline='', encoding='utf-8')))))",
                   path });
    EXPECT_TRUE(python.waitForFinished(30000));
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

class SignOut : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        DatabaseService &db = DatabaseService::instance();
        db.initializeDatabase();
        db.insertUserData("1", "Agra", "C1", "r", "t", 0, "op1", "Secret@123", "OPERATOR");
        db.insertMonumentData("1204", "Old Fort", "MONUMENT", "op1");
        db.insertFeesData(40, 0, "1204", "Indian", 101, 0.0, 0.0, 0.0, 0.0, "op1");
        db.insertAuditLog(true, "Online", "op1");
        auto order
            = [&](const QString &nationality, int adults, double amount, const QString &status) {
                  store_rows::addOrder({ .userId = "op1",
                                         .bookedDate = nowDayTextForTest(),
                                         .nationality = nationality,
                                         .adultCount = adults,
                                         .childCount = 0,
                                         .amount = amount,
                                         .status = status });
              };
        order("indian", 2, 100.0, "PRINTED");
        order("Indian", 1, 50.0, "PRINTED");
        order("Klingon", 1, 7.5, "PRINTED");
        order("SAARC", 3, 999.0, "CANCELLED");

        Navigator::registerScreen(
            "/Login", [](const SessionValues &, bool) { return new QLabel("sign-in"); });
        m_window = std::make_unique<QWidget>();
        m_window->resize(1280, 800);
        m_nav = new Navigator(m_window.get());
        m_nav->resize(1280, 800);
        auto *screen = new QWidget;
        m_bar = new CustomAppBar(SessionValues { "1", "Agra", "op1", "digest", "C1" }, screen);
        m_nav->push(screen, "/home");
        m_window->show();
        settle();
    }
    void TearDown() override
    {
        m_window.reset();
        settle();
        Navigator::registerScreen("/Login", {});
        StoreTest::TearDown();
    }
    QString nowDayTextForTest() const { return m_clock.nowLocal().toString("yyyy-MM-dd"); }
    ModalDialog *reconciliation() const
    {
        return visible<ModalDialog>(m_window.get(), "logoutDialog").value(0);
    }
    int count(const QString &sql) const { return RawDb(dbFile()).scalar(sql).toInt(); }

    std::unique_ptr<QWidget> m_window;
    Navigator *m_nav = nullptr;
    CustomAppBar *m_bar = nullptr;
};

} // namespace

TEST(Reconciliation, FourCategoriesInOrderAndATotalOfEveryRow)
{
    const Reconciliation r = Reconciliation::of(
        { { 3, 150.0, "indian" }, { 1, 7.5, "Klingon" }, { 2, 80.25, "SAARC" } });
    ASSERT_EQ(r.lines.size(), 4);
    EXPECT_EQ(r.lines[0].label, "Indian");
    EXPECT_EQ(r.lines[0].count, "3");
    EXPECT_EQ(r.lines[0].amount, "150.0");
    EXPECT_EQ(r.lines[1].count, "0");
    EXPECT_EQ(r.lines[1].amount, "0");
    EXPECT_EQ(r.lines[2].amount, "80.25");
    EXPECT_EQ(r.lines[3].label, "BIMSTEC");
    EXPECT_EQ(r.total, "237.75");
    EXPECT_EQ(Reconciliation::of({}).total, "0.0");
}

TEST_F(SignOut, SignOutWaitsForTheTickThenStampsTheSignIn)
{
    m_bar->handleProfileMenuAction("Logout");
    settle();
    ModalDialog *dialog = reconciliation();
    ASSERT_NE(dialog, nullptr);
    // "Indian" and "indian" are two rows; the first of them, in any letter case, fills the line.
    EXPECT_EQ(dialog->findChild<QLabel *>("logoutCell_1_1")->text(), "1");
    EXPECT_EQ(dialog->findChild<QLabel *>("logoutCell_1_2")->text(), "50.0");
    // Cells are named by row and column: rows 1 to 4 are the categories and row 5 is the total. It
    // includes the 100.0 of "indian", which the first line leaves out.
    EXPECT_EQ(dialog->findChild<QLabel *>("logoutCell_5_2")->text(), "157.5"); // every printed row
    saveShot(m_window.get(), "reconciliation");

    auto *signOut = dialog->findChild<QPushButton *>("logoutSignOut");
    auto *tick = dialog->findChild<QCheckBox *>("logoutConfirm");
    EXPECT_FALSE(signOut->isEnabled());
    tick->setChecked(true);
    EXPECT_TRUE(signOut->isEnabled());
    // Taking the tick away has to disable the button again, not just leave it as the first tick
    // set it.
    tick->setChecked(false);
    EXPECT_FALSE(signOut->isEnabled());
    tick->setChecked(true);
    click(signOut);
    settle();

    EXPECT_EQ(reconciliation(), nullptr);
    // The one audit row from SetUp now has its logout time.
    EXPECT_EQ(count("SELECT count(*) FROM audit_log WHERE adl_logout_at IS NOT NULL"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM user_auth"), 1); // offline sign-in stays possible
    EXPECT_EQ(qobject_cast<QLabel *>(m_nav->currentScreen())->text(), "sign-in");
}

TEST_F(SignOut, ForcedSignOutRemovesTheOperatorsDataUnlessClosed)
{
    m_bar->handleProfileMenuAction("Force Logout");
    settle();
    ASSERT_NE(reconciliation(), nullptr);
    // Closing the dialog calls the whole action off, also for a forced sign-out: the account stays
    // and the sign-in remains open.
    click(reconciliation()->findChild<QPushButton *>("logoutClose"));
    settle();
    EXPECT_EQ(count("SELECT count(*) FROM user_auth"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM audit_log WHERE adl_logout_at IS NOT NULL"), 0);

    m_bar->handleProfileMenuAction("Force Logout");
    settle();
    // Looked up again, because the dialog closed above is no longer the one on show.
    reconciliation()->findChild<QCheckBox *>("logoutConfirm")->setChecked(true);
    click(reconciliation()->findChild<QPushButton *>("logoutSignOut"));
    settle();
    EXPECT_EQ(count("SELECT count(*) FROM user_auth"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM monuments_dtls"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM fees_mstr"), 0);
    // All four orders, the cancelled one included; only the account, monuments and fees are
    // removed.
    EXPECT_EQ(count("SELECT count(*) FROM order_mstr"), 4); // sales stay
    EXPECT_EQ(count("SELECT count(*) FROM audit_log WHERE adl_logout_at IS NOT NULL"), 1);
}

TEST_F(SignOut, ActivityLogExportIsACsvOfTheChosenDays)
{
    DatabaseService &db = DatabaseService::instance();
    db.exec("DELETE FROM activity_log");
    for (const char *day : { "2024-03-31", "2024-04-01", "2024-04-03", "2024-04-04" })
        db.exec("INSERT INTO activity_log (al_system, al_module, al_type, al_when, al_op, al_msg, "
                "al_date) "
                "VALUES ('windows', 'Login', 'Info', ?, 'Login', 'said \"hi\", then left', ?)",
                { QString(day) + " 10:00:00.000", QString(day) });
    const auto rows
        = activity_log_export::getActivityLogsData(QDate(2024, 4, 1), QDate(2024, 4, 3));
    const std::optional<QString> path
        = activity_log_export::exportAuditLogs(rows, QDate(2024, 4, 1), QDate(2024, 4, 3), "", "");
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->endsWith("Activity Logs Report 2024-05-01_13-45-12.csv"))
        << path->toStdString();

    // Read back with Python's csv module.
    const QJsonArray lines = csvLines(*path);
    QStringList flat;
    for (const auto &line : lines)
        flat << line.toArray().toVariantList().value(0).toString();
    ASSERT_GE(lines.size(), 6);
    const QJsonArray header = lines[lines.size() - 3].toArray();
    EXPECT_EQ(
        header.toVariantList(),
        (QVariantList { "Id", "System", "Module", "Type", "Created At", "Operation", "Message" }));
    EXPECT_EQ(lines[lines.size() - 2].toArray()[4].toString(), "2024-04-01 10:00:00.000");
    EXPECT_EQ(lines.last().toArray()[6].toString(), "said \"hi\", then left");
    EXPECT_EQ(flat.mid(0, 3), (QStringList { "Counter Name", "Username", "Report Generated on" }));
    EXPECT_EQ(lines[2].toArray()[1].toString(), "Date: 2024-04-01 - 2024-04-03");
    EXPECT_EQ(lines[0].toArray()[1].toString(), ""); // nobody signed in
}

TEST_F(SignOut, ActivityLogExportWhoseScreenIsReplacedMidwayStillWritesItsFile)
{
    // Enough rows for many slices of the shortest length, with days outside the range between.
    DatabaseService &db = DatabaseService::instance();
    db.exec("DELETE FROM activity_log");
    db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
            "INSERT INTO activity_log (al_system, al_module, al_type, al_when, al_op, al_msg, "
            "al_date) SELECT 'windows', 'Login', 'Info', '2024-04-0' || (i % 3 + 1) || ' 10:00', "
            "'Login', 'row ' || i, '2024-04-0' || (i % 3 + 1) FROM n");

    QPointer<QWidget> started = m_nav->currentScreen();
    exportActivityLogsFrom(started, { QDate(2024, 4, 2), QDate(2024, 4, 3) }, "C1", "op1",
                           std::chrono::milliseconds(0));
    // Gone to another screen while the file is being written.
    m_nav->replace(new QLabel("history"), "/history");
    settle();
    ASSERT_TRUE(started.isNull());

    const QString path = Paths::exportDir() + "/Activity Logs Report 2024-05-01_13-45-12.csv";
    for (int turn = 0; turn < 10000 && !QFile::exists(path); ++turn)
        settle();
    ASSERT_TRUE(QFile::exists(path)) << "the export was dropped with its screen";
    settle();
    EXPECT_EQ(QDir(Paths::exportDir()).entryList(QDir::Files | QDir::Hidden),
              QStringList { QFileInfo(path).fileName() })
        << "no hidden file left";

    const QJsonArray lines = csvLines(path);
    ASSERT_EQ(lines.size(), 5 + 2000);
    EXPECT_EQ(lines[0].toArray()[1].toString(), "C1");
    EXPECT_EQ(lines[2].toArray()[1].toString(), "Date: 2024-04-02 - 2024-04-03");
    EXPECT_EQ(lines[5].toArray()[6].toString(), "row 1");
    EXPECT_EQ(lines.last().toArray()[6].toString(), "row 2999");
    // Only what is said needed the screen: nothing is said on the one that replaced it.
    EXPECT_TRUE(visible<TransientMessage>(m_window.get()).isEmpty());
}

TEST(MasterDataReply, ChargesMustBeWrittenAsReals)
{
    auto reply = [](const char *museumCharge) {
        return wire::Json::parse(
            std::string(R"({"status":"SUCCESS","data":{"ntnlData":[{"monumentName":"Old Fort",
            "monumentCd":1204,"type":"Monument","ntnlAmt":[{"nationality":"Indian","nationalityCode":101,
            "adultAmount":40,"childAmount":0,"additionalCharge":0.0,"ldaCharge":0.0,"museumCharge":)")
            + museumCharge + R"(,"splCharge":0.0,"adaTollTaxCharge":0.0}]}]}})");
    };
    const MasterDataResponse ok = MasterDataResponse::fromJson(reply("5.0"));
    ASSERT_EQ(ok.data.ntnlData.size(), 1);
    EXPECT_EQ(ok.data.ntnlData[0].monumentCd, 1204);
    EXPECT_EQ(ok.data.ntnlData[0].ntnlAmt[0].museumCharge, 5.0);
    EXPECT_THROW(MasterDataResponse::fromJson(reply("0")), ResponseFormatError);
    EXPECT_THROW(MasterDataResponse::fromJson(reply("\"0.0\"")), ResponseFormatError);
    EXPECT_TRUE(MasterDataResponse::fromJson(wire::Json::parse(R"({"data":{"ntnlData":[]}})"))
                    .data.ntnlData.isEmpty());
    EXPECT_THROW(MasterDataResponse::fromJson(wire::Json::parse(R"({"data":{}})")),
                 ResponseFormatError);
}
