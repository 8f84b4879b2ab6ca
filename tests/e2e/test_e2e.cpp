// An operator's whole day, screen by screen, in one process: first sign-in online, two sales
// (one printed and confirmed, one cancelled), the upload, history and reports with their files
// read back, sign-out through the reconciliation, an offline sign-in, a forced sign-out and the
// offline sign-in it rules out.
//
// By default the suite's own ticketing service runs on 127.0.0.1. With COUNTER_E2E_SERVICE_URL,
// COUNTER_E2E_CA_FILE, COUNTER_E2E_CHECKSUM_KEY, COUNTER_E2E_AES_KEY, COUNTER_E2E_AES_IV,
// COUNTER_E2E_QR_SUFFIX, COUNTER_E2E_USER and COUNTER_E2E_PASSWORD set, the day runs against that
// service instead (an operator whose monuments have fees for "Indian"); the service's own store is
// then not read.

#include "myApp.h"
#include "screen/History_page.h"
#include "screen/Report_page.h"
#include "screen/confirm_page.h"
#include "screen/home_page.h"
#include "screen/login.h"
#include "screen/routes.h"
#include "services/common_service_dio.h"
#include "services/connectivity.h"
#include "services/databaseServices.h"
#include "services/deviceLocation.h"
#include "services/paths.h"
#include "services/printBackend.h"
#include "services/settings.h"
#include "support/fileReaders.h"
#include "support/referenceService.h"
#include "support/testEnv.h"
#include "support/widgetHelpers.h"
#include "utils/textFormats.h"
#include "widgets/customAppBar.h"
#include "widgets/customNoOfVisitorSelection.h"
#include "widgets/customToggleButton.h"
#include "widgets/customtextfeild.h"
#include "widgets/modalDialog.h"
#include "widgets/navigator.h"
#include "widgets/reportPieces.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>

namespace {

constexpr int kWait = 30000;

struct ServiceChoice
{
    bool external = false;
    QString baseUrl, caFile, checksumKey, aesKey, aesIv, qrSuffix, user, password;
};

class OperatorDay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_NO_FATAL_FAILURE(chooseService());
        // The counter reads its settings the way it does at start-up: from an INI file.
        const QString ini = m_root.filePath("counter.ini");
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[service]\nbase_url = %1\nca_file = %2\ntimeout_seconds = 30\n\n"
                                  "[security]\nchecksum_key = %3\naes_key = %4\naes_iv = %5\n"
                                  "qr_checksum_suffix = %6\npassword_hash_cost = minimum\n")
                           .arg(m_service.baseUrl, m_service.caFile, m_service.checksumKey, m_service.aesKey,
                                m_service.aesIv, m_service.qrSuffix)
                           .toUtf8());
        file.close();
        Settings::install(Settings::load(ini));

        DatabaseService::instance().close();
        Paths::setOverrides({ m_root.filePath("databases"), m_root.filePath("backups"), m_root.filePath("exports") });
        DatabaseService::instance().initializeDatabase();
        CommonServices::token.clear();
        m_location.fix = LocationFix{ 26.9, 75.8 };
        DeviceInfoSource::install(&m_device);
        LocationSource::install(&m_location);
        Connectivity::install(&m_net);
        m_printer = std::make_unique<PdfFilePrintBackend>(m_root.filePath("tickets.pdf"));
        PrintBackend::install(m_printer.get());

        registerScreens();
        m_app = std::make_unique<MyApp>();
        m_app->resize(1280, 800);
        m_app->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_app.get()));
    }
    void TearDown() override
    {
        m_app.reset();
        settle();
        PrintBackend::install(nullptr);
        Connectivity::install(nullptr);
        DeviceInfoSource::install(nullptr);
        LocationSource::install(nullptr);
        CommonServices::token.clear();
        DatabaseService::instance().close();
    }

    void chooseService()
    {
        const QStringList names = { "COUNTER_E2E_SERVICE_URL", "COUNTER_E2E_CA_FILE", "COUNTER_E2E_CHECKSUM_KEY",
                                    "COUNTER_E2E_AES_KEY",     "COUNTER_E2E_AES_IV",  "COUNTER_E2E_QR_SUFFIX",
                                    "COUNTER_E2E_USER",        "COUNTER_E2E_PASSWORD" };
        if (qEnvironmentVariableIsSet("COUNTER_E2E_SERVICE_URL")) {
            QStringList values;
            for (const QString &name : names) {
                values << qEnvironmentVariable(name.toLatin1().constData());
                ASSERT_FALSE(values.last().isEmpty()) << name.toStdString() << " is not set";
            }
            m_service = { true,      values[0], values[1], values[2], values[3],
                          values[4], values[5], values[6], values[7] };
            return;
        }
        m_own = std::make_unique<ReferenceService>();
        ASSERT_TRUE(m_own->start({ { "meera", "Meera@2024" } })) << m_own->error().toStdString();
        const Settings keys = testSettings();
        m_service = { false,
                      m_own->baseUrl(),
                      m_own->certFile(),
                      QString::fromLatin1(keys.checksumKey),
                      QString::fromLatin1(keys.aesKey),
                      QString::fromLatin1(keys.aesIv),
                      QString::fromUtf8(keys.qrChecksumSuffix),
                      "meera",
                      "Meera@2024" };
    }

    QWidget *window() const { return m_app.get(); }
    Navigator *nav() const { return m_app->navigator(); }
    QString route() const { return nav()->currentRouteName(); }
    template <typename T> T *screen() const { return qobject_cast<T *>(nav()->currentScreen()); }
    template <typename T> T *shown(const QString &name) const { return visible<T>(window(), name).value(0); }
    static int count(const QString &sql, const QString &file) { return RawDb(file).scalar(sql).toInt(); }
    int local(const QString &sql) const { return count(sql, m_root.filePath("databases/mirel_zor.db")); }

    void signIn(const QString &user, const QString &password)
    {
        Login *login = screen<Login>();
        ASSERT_NE(login, nullptr) << "on " << route().toStdString();
        for (auto [field, text] : { std::pair{ login->userNameField(), user }, std::pair{ login->passwordField(), password } }) {
            field->lineEdit()->clear();
            QTest::keyClicks(field->lineEdit(), text);
        }
        click(login->loginButton());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen<Login>() || !screen<Login>()->isBusy(); }, kWait));
        settle();
    }

    // The profile menu, opened with its button and an entry clicked, as the operator does.
    void profileMenu(const QString &entry)
    {
        auto *bar = nav()->currentScreen()->findChild<CustomAppBar *>();
        ASSERT_NE(bar, nullptr);
        click(bar->profileButton());
        QMenu *menu = visible<QMenu>(bar, "profileMenu").value(0);
        ASSERT_NE(menu, nullptr);
        QAction *chosen = nullptr;
        for (QAction *a : menu->actions())
            if (a->text() == entry)
                chosen = a;
        ASSERT_NE(chosen, nullptr) << entry.toStdString();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
        settle();
    }

    // A booking on the first of the operator's monuments, category "Indian", through "Proceed".
    void book(int adults, int children)
    {
        auto *home = screen<HomePage>();
        ASSERT_NE(home, nullptr) << "on " << route().toStdString();
        auto *monuments = shown<CustomToggleButton>("monumentToggle");
        ASSERT_NE(monuments, nullptr);
        click(monuments->button(0));
        auto *list = shown<QWidget>("dropDownPanel")->findChild<QListWidget *>();
        ASSERT_NE(list, nullptr);
        ASSERT_GT(list->count(), 0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        settle();
        ASSERT_FALSE(home->booking().monumentText.isEmpty());
        ASSERT_EQ(home->booking().visitorTypeText, "Indian");

        auto *visitors = shown<VisitorDropdown>("visitorDropdown");
        click(visitors->field());
        ASSERT_TRUE(visitors->isPanelOpen());
        for (int i = 1; i < adults; ++i)
            click(shown<QPushButton>("AdultPlus"));
        for (int i = 0; i < children; ++i)
            click(shown<QPushButton>("ChildPlus"));
        click(visitors->overlay());
        ASSERT_EQ(home->booking().adultsText, QString::number(adults));
        ASSERT_EQ(home->booking().childrenText, QString::number(children));

        click(shown<QPushButton>("proceedButton"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen<ConfirmPage>() != nullptr; }, kWait));
        settle();
        ASSERT_EQ(screen<ConfirmPage>()->tickets().size(), adults + children);
    }

    // The download menu of a report screen: 0 XLSX, 1 CSV, 2 PDF. Returns the file written.
    QString download(ReportScreenFrame *page, int row, const QString &titlePrefix)
    {
        const QStringList before = QDir(m_root.filePath("exports")).entryList(QDir::Files);
        QTest::mousePress(page->downloadButton(), Qt::LeftButton);
        EXPECT_TRUE(page->downloadMenu().isOpen());
        auto *list = shown<QWidget>("dropDownPanel")->findChild<QListWidget *>();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
        settle();
        QStringList added;
        for (const QString &name : QDir(m_root.filePath("exports")).entryList(QDir::Files))
            if (!before.contains(name) && name.startsWith(titlePrefix))
                added << name;
        EXPECT_EQ(added.size(), 1) << titlePrefix.toStdString();
        return added.isEmpty() ? QString() : m_root.filePath("exports/" + added[0]);
    }

    QTemporaryDir m_root;
    ServiceChoice m_service;
    std::unique_ptr<ReferenceService> m_own;
    FakeConnectivity m_net;
    FakeDeviceInfo m_device;
    FakeLocation m_location;
    std::unique_ptr<PdfFilePrintBackend> m_printer;
    std::unique_ptr<MyApp> m_app;
};

} // namespace

TEST_F(OperatorDay, FromFirstSignInToForcedSignOut)
{
    const QString user = m_service.user;

    // First sign-in on this counter, online: the account and the master data are stored.
    ASSERT_NO_FATAL_FAILURE(signIn(user, m_service.password));
    ASSERT_EQ(route(), "/home") << screen<Login>()->messageLabel()->text().toStdString();
    EXPECT_EQ(local("SELECT count(*) FROM user_auth WHERE ua_user_name = '" + user + "'"), 1);
    EXPECT_GT(local("SELECT count(*) FROM monuments_dtls WHERE md_ua_user_name = '" + user + "'"), 0);
    EXPECT_GT(local("SELECT count(*) FROM fees_mstr WHERE fm_nationality = 'Indian'"), 0);
    EXPECT_EQ(local("SELECT count(*) FROM audit_log WHERE adl_mode = 'Online'"), 1);
    EXPECT_EQ(shown<ModalDialog>("syncPrompt"), nullptr) << "nothing waits to be sent";

    // A sale of two adults and a child, printed and confirmed.
    ASSERT_NO_FATAL_FAILURE(book(2, 1));
    click(shown<QPushButton>("printAllButton"));
    EXPECT_EQ(m_printer->jobs(), 1);
    EXPECT_TRUE(pdfText(m_printer->path()).contains("CHILD"));
    EXPECT_TRUE(run("pdfinfo", { m_printer->path() }).contains(QRegularExpression("Pages:\\s+3\\n")));
    click(shown<QPushButton>("confirmTicketsButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen<HomePage>() != nullptr; }, kWait));
    const auto printed = RawDb(m_root.filePath("databases/mirel_zor.db"))
                                 .query("SELECT om_order_no, om_amount, om_status FROM order_mstr");
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0][2].toString(), "PRINTED");
    const QString printedOrder = printed[0][0].toString();
    const double amount = printed[0][1].toDouble();
    EXPECT_EQ(local("SELECT count(*) FROM ticket_mstr WHERE tm_om_order_no = '" + printedOrder + "'"), 3);

    // A second sale, cancelled after printing, with a reason.
    ASSERT_NO_FATAL_FAILURE(book(1, 0));
    click(shown<QPushButton>("printAllButton"));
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown<ModalDialog>("syncSuccess") != nullptr; }, kWait));
    click(shown<ModalDialog>("syncSuccess")->findChild<QPushButton *>("syncOkay"));
    EXPECT_EQ(local("SELECT count(DISTINCT sm_ticket_id) FROM sync_mstr WHERE sm_sync_status = 'Success'"), 2);
    EXPECT_EQ(local("SELECT count(*) FROM order_mstr WHERE om_sync_status = 'True'"), 2);
    if (!m_service.external) {
        const QString orders = m_own->ordersFile();
        EXPECT_EQ(count("SELECT count(*) FROM uploaded_orders", orders), 2);
        EXPECT_EQ(count("SELECT count(*) FROM uploaded_orders WHERE order_no = '" + printedOrder + "'", orders), 1);
    }

    // History: today's cash summary of printed orders and the day report of every ticket, each
    // saved in the three formats and read back.
    click(shown<QPushButton>("linkHISTORY"));
    auto *history = screen<HistoryPage>();
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return history->cashSummary().size() == 1 && history->dayReport().size() == 4; },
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
