/*
 * Builds a complete counter for one test and offers the moves an operator makes on it. SetUp picks
 * the service, writes the settings file, points the store at a temporary directory, installs the
 * test's device, location, network and printer sources, and only then creates the window. The
 * helpers find widgets on the current screen by type or object name, click them and wait for the
 * result. Many use fatal assertions, which return only from the helper itself, so callers wrap
 * them in ASSERT_NO_FATAL_FAILURE to stop as well. TearDown takes the parts down with the window
 * first.
 */
#pragma once

// The whole program in one window against a ticketing service, driven as an operator drives it:
// the fixture of the end-to-end day and of the real-display tests.
//
// By default the suite's own ticketing service runs on 127.0.0.1. With COUNTER_E2E_SERVICE_URL,
// COUNTER_E2E_CA_FILE, COUNTER_E2E_CHECKSUM_KEY, COUNTER_E2E_AES_KEY, COUNTER_E2E_AES_IV,
// COUNTER_E2E_QR_SUFFIX, COUNTER_E2E_USER and COUNTER_E2E_PASSWORD set, the day runs against that
// service instead (an operator whose monuments have fees for "Indian"); the service's own store is
// then not read.

#include "myApp.h"
#include "platform/paths.h"
#include "screen/History_page.h"
#include "screen/Report_page.h"
#include "screen/confirm_page.h"
#include "screen/home_page.h"
#include "screen/login.h"
#include "screen/routes.h"
#include "services/common_service_dio.h"
#include "services/databaseServices.h"
#include "services/printBackend.h"
#include "services/settings.h"
#include "support/fileReaders.h"
#include "support/referenceService.h"
#include "support/testEnv.h"
#include "support/widgetHelpers.h"
#include "testing/fakeConnectivity.h"
#include "testing/fakeDevice.h"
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

// Milliseconds. It is an upper bound: the waits return as soon as their condition holds, so a
// larger value slows down only failing runs.
inline constexpr int kWait = 30000;

// Where the service is and what is needed to talk to it. It is filled by position, so the order of
// the fields has to match both initialisers in chooseService().
struct ServiceChoice
{
    bool external = false;
    QString baseUrl, caFile, checksumKey, aesKey, aesIv, qrSuffix, user, password;
};

class CounterDay : public ::testing::Test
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
        // All six values go in through one arg() call, which replaces the markers in a single
        // pass; a % followed by a digit inside a key is therefore not taken for a marker.
        file.write(QStringLiteral("[service]\nbase_url = %1\nca_file = %2\ntimeout_seconds = 30\n\n"
                                  "[security]\nchecksum_key = %3\naes_key = %4\naes_iv = %5\n"
                                  "qr_checksum_suffix = %6\npassword_hash_cost = minimum\n")
                       .arg(m_service.baseUrl, m_service.caFile, m_service.checksumKey,
                            m_service.aesKey, m_service.aesIv, m_service.qrSuffix)
                       .toUtf8());
        // Closing flushes the buffered text to disk before Settings::load() opens the same path.
        file.close();
        Settings::install(Settings::load(ini));

        // The store is reached through one shared instance, so it is closed first, then the paths
        // change, then it is opened again under this test's own directory.
        DatabaseService::instance().close();
        Paths::setOverrides({ m_root.filePath("databases"), m_root.filePath("backups"),
                              m_root.filePath("exports") });
        DatabaseService::instance().initializeDatabase();
        CommonServices::token.clear();
        m_location.fix = LocationFix { 26.9, 75.8 };
        // These are raw pointers to members of the fixture, which is why TearDown() has to
        // withdraw them before the fixture is destroyed.
        DeviceInfoSource::install(&m_device);
        LocationSource::install(&m_location);
        Connectivity::install(&m_net);
        m_printer = std::make_unique<PdfFilePrintBackend>(m_root.filePath("tickets.pdf"));
        PrintBackend::install(m_printer.get());

        registerScreens();
        m_app = std::make_unique<MyApp>();
        if (onRealDisplay()) {
            m_app->showOnScreen();
        } else {
            m_app->resize(1280, 800);
            m_app->show();
        }
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_app.get()));
    }
    void TearDown() override
    {
        // googletest calls TearDown() even when SetUp() failed or skipped, so the window may not
        // exist; reset() on an empty pointer does nothing. The window goes before the sources are
        // withdrawn, so no screen outlives what it asks.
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
        // The same order as the fields of ServiceChoice after `external`, because the values are
        // copied across by index: values[0] is the base URL, values[7] the password.
        const QStringList names
            = { "COUNTER_E2E_SERVICE_URL", "COUNTER_E2E_CA_FILE", "COUNTER_E2E_CHECKSUM_KEY",
                "COUNTER_E2E_AES_KEY",     "COUNTER_E2E_AES_IV",  "COUNTER_E2E_QR_SUFFIX",
                "COUNTER_E2E_USER",        "COUNTER_E2E_PASSWORD" };
        if (qEnvironmentVariableIsSet("COUNTER_E2E_SERVICE_URL")) {
            QStringList values;
            for (const QString &name : names) {
                values << qEnvironmentVariable(name.toLatin1().constData());
                // Once the URL is set, the other seven are required too; a variable that is set
                // but empty counts as missing.
                ASSERT_FALSE(values.last().isEmpty()) << name.toStdString() << " is not set";
            }
            m_service = { true,      values[0], values[1], values[2], values[3],
                          values[4], values[5], values[6], values[7] };
            return;
        }
        m_own = std::make_unique<ReferenceService>();
        // The call to editServiceData() is virtual and happens during SetUp(), after construction,
        // so a derived fixture's override is the one that runs. It is not called for an outside
        // service.
        ASSERT_TRUE(m_own->start({ { "meera", "Meera@2024" } }, [this](wire::Json &data) {
            editServiceData(data);
        })) << m_own->error().toStdString();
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

    // A fixture may change the service's accounts, monuments and fees before it starts.
    virtual void editServiceData(wire::Json &) { }

    // A real X display (Xvfb with a window manager) rather than the offscreen platform.
    // X11 on Linux; Windows' own platform (under Wine, on an X display too).
    static bool onRealDisplay()
    {
        return QGuiApplication::platformName() == QLatin1String("xcb")
            || QGuiApplication::platformName() == QLatin1String("windows");
    }
    QWidget *window() const { return m_app.get(); }
    Navigator *nav() const { return m_app->navigator(); }
    QString route() const { return nav()->currentRouteName(); }
    // Null when the current screen is of another type, which lets the waits use it to ask whether
    // a navigation has happened.
    template <typename T> T *screen() const { return qobject_cast<T *>(nav()->currentScreen()); }
    template <typename T> T *shown(const QString &name) const
    {
        // value(0) gives null for an empty list, so a widget that is absent or hidden is reported
        // as null rather than read out of range.
        return visible<T>(window(), name).value(0);
    }
    static int count(const QString &sql, const QString &file)
    {
        return RawDb(file).scalar(sql).toInt();
    }
    int local(const QString &sql) const
    {
        // This path has to agree with the database directory set in SetUp().
        return count(sql, m_root.filePath("databases/mirel_zor.db"));
    }

    void signIn(const QString &user, const QString &password)
    {
        Login *login = screen<Login>();
        ASSERT_NE(login, nullptr) << "on " << route().toStdString();
        for (auto [field, text] : { std::pair { login->userNameField(), user },
                                    std::pair { login->passwordField(), password } }) {
            field->lineEdit()->clear();
            QTest::keyClicks(field->lineEdit(), text);
        }
        click(login->loginButton());
        // Ends for a refused sign-in as well, with the sign-in screen still up, so callers check
        // which screen they are on.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !screen<Login>() || !screen<Login>()->isBusy(); }, kWait));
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
        // A QMenu entry is an action without a widget of its own, so the click goes to the menu at
        // the centre of the entry's rectangle.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
        settle();
    }

    // A booking on the first of the operator's monuments, category "Indian", through "Proceed".
    // Without `proceed` the form is left filled in.
    void book(int adults, int children, bool proceed = true)
    {
        auto *home = screen<HomePage>();
        ASSERT_NE(home, nullptr) << "on " << route().toStdString();
        auto *monuments = shown<CustomToggleButton>("monumentToggle");
        ASSERT_NE(monuments, nullptr);
        click(monuments->button(0));
        auto *list = shown<QWidget>("dropDownPanel")->findChild<QListWidget *>();
        ASSERT_NE(list, nullptr);
        ASSERT_GT(list->count(), 0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(0)).center());
        settle();
        ASSERT_FALSE(home->booking().monumentText.isEmpty());
        ASSERT_EQ(home->booking().visitorTypeText, "Indian");

        auto *visitors = shown<VisitorDropdown>("visitorDropdown");
        click(visitors->field());
        ASSERT_TRUE(visitors->isPanelOpen());
        // The form starts at 1 adult and 0 children, hence the different first values: 3 adults
        // and 2 children take two clicks on each plus button.
        for (int i = 1; i < adults; ++i)
            click(shown<QPushButton>("AdultPlus"));
        for (int i = 0; i < children; ++i)
            click(shown<QPushButton>("ChildPlus"));
        click(visitors->overlay());
        ASSERT_EQ(home->booking().adultsText, QString::number(adults));
        ASSERT_EQ(home->booking().childrenText, QString::number(children));
        if (!proceed)
            return;

        click(shown<QPushButton>("proceedButton"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen<ConfirmPage>() != nullptr; }, kWait));
        settle();
        ASSERT_EQ(screen<ConfirmPage>()->tickets().size(), adults + children);
    }

    // "Print All": the tickets printed, then the dialog that asks whether they came out.
    void printAll()
    {
        // Returns with the dialog still open; the caller clicks its button to get back to the
        // booking screen.
        click(shown<QPushButton>("printAllButton"));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return shown<QPushButton>("confirmTicketsButton") != nullptr; }, kWait));
    }

    // The download menu of a report screen: 0 XLSX, 1 CSV, 2 PDF. Returns the file written.
    QString download(ReportScreenFrame *page, int row, const QString &titlePrefix)
    {
        const QStringList before = QDir(m_root.filePath("exports")).entryList(QDir::Files);
        QTest::mousePress(page->downloadButton(), Qt::LeftButton);
        // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function
        // returning QString cannot do.
        EXPECT_TRUE(page->downloadMenu().isOpen());
        auto *list = shown<QWidget>("dropDownPanel")->findChild<QListWidget *>();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
        settle();
        QStringList added;
        for (const QString &name : QDir(m_root.filePath("exports")).entryList(QDir::Files))
            if (!before.contains(name) && name.startsWith(titlePrefix))
                added << name;
        EXPECT_EQ(added.size(), 1) << titlePrefix.toStdString();
        return added.isEmpty() ? QString() : m_root.filePath("exports/" + added[0]);
    }

    // Members are destroyed in reverse order, so the directory, declared first, outlives
    // everything that has files in it.
    QTemporaryDir m_root;
    ServiceChoice m_service;
    std::unique_ptr<ReferenceService> m_own;
    FakeConnectivity m_net;
    FakeDeviceInfo m_device;
    FakeLocation m_location;
    std::unique_ptr<PdfFilePrintBackend> m_printer;
    std::unique_ptr<MyApp> m_app;
};
