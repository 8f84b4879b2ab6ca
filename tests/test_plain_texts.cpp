// Names from the store shown on buttons, toggles and picker fields exactly as they stand: a
// button reads "&" as the mark of a shortcut key and would show "Tomb & Gardens" as "Tomb
// _Gardens".

#include "screen/confirm_page.h"
#include "screen/home_page.h"
#include "services/databaseServices.h"
#include "services/printBackend.h"
#include "support/testEnv.h"
#include "support/widgetHelpers.h"
#include "testing/fakeConnectivity.h"
#include "testing/storeRows.h"
#include "widgets/customToggleButton.h"
#include "widgets/navigator.h"
#include "widgets/overlayLayer.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <ostream>

// Failures show the texts themselves.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

constexpr int kTurns = 3;
const QString kMonument = QStringLiteral("Tomb & Gardens");
const QString kCity = QStringLiteral("Agra & Sikandra");

// A token that stays valid for the test, so that "Proceed" goes on to the confirmation screen.
QString jwtValidFor(qint64 nowSeconds)
{
    return unsignedJwt(nowSeconds + 3600);
}

// What a button shows its reader: its text with the shortcut mark taken out, as the style draws
// it and the accessibility layer reads it.
QString shownText(QAbstractButton *button)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(button);
    return face ? face->text(QAccessible::Name) : QStringLiteral("(no accessible text)");
}

class PlainTexts : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        DatabaseService &db = DatabaseService::instance();
        db.initializeDatabase();
        m_net.set(false);
        Connectivity::install(&m_net);
        store_rows::addMonument({ .name = kMonument, .code = "0123", .userName = "ravi" });
        store_rows::addMonument({ .name = "Red Fort", .code = "0456", .userName = "ravi" });
        store_rows::addFee({ .nationality = "Indian", .nationalityCode = 101, .adultAmount = 40 });
        db.insertUserData("1", kCity, "C01", "refresh", jwtValidFor(m_clock.nowMicros() / 1000000),
                          0, "ravi", "secret", "OPERATOR");
        m_session
            = { "1", kCity, "ravi",
                RawDb(dbFile()).scalar("SELECT ua_user_pass FROM user_auth").toString(), "C01" };
        m_printer = std::make_unique<PdfFilePrintBackend>(m_root.filePath("print.pdf"));
        PrintBackend::install(m_printer.get());

        m_window = std::make_unique<QWidget>();
        m_nav = new Navigator(m_window.get());
        resize(1300, 800);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void TearDown() override
    {
        m_window.reset();
        settle(kTurns);
        PrintBackend::install(nullptr);
        Connectivity::install(nullptr);
        StoreTest::TearDown();
    }
    void resize(int w, int h)
    {
        m_window->resize(w, h);
        m_nav->resize(w, h);
        settle(kTurns);
    }
    HomePage *openHome()
    {
        auto *home = new HomePage(m_session, false);
        m_nav->push(home, "/home");
        settle(kTurns);
        return home;
    }

    FakeConnectivity m_net;
    SessionValues m_session;
    std::unique_ptr<PdfFilePrintBackend> m_printer;
    std::unique_ptr<QWidget> m_window;
    Navigator *m_nav = nullptr;
};

} // namespace

TEST_F(PlainTexts, AnAmpersandInANameShowsOnEveryButtonAsItStands)
{
    HomePage *home = openHome();
    ASSERT_TRUE(home->isDesktopLayout());

    // The booking toggle, once the monument is picked from its list.
    auto *toggle = shown<CustomToggleButton>(m_window.get(), "monumentToggle");
    ASSERT_NE(toggle, nullptr);
    clickEnabled(toggle->button(0), kTurns);
    auto *list = shown<QWidget>(m_window.get(), "dropDownPanel")->findChild<QListWidget *>();
    ASSERT_NE(list, nullptr);
    const QList<QListWidgetItem *> items = list->findItems(kMonument, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(items[0]).center());
    settle(kTurns);
    ASSERT_EQ(home->booking().monumentText, kMonument);
    EXPECT_EQ(shownText(toggle->button(0)), kMonument) << "booking toggle";

    // The compact form's field and its sheet of monuments.
    resize(800, 900);
    ASSERT_FALSE(home->isDesktopLayout());
    auto *field = shown<QPushButton>(home, "mobileMonument");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(shownText(field), kMonument) << "compact field";
    clickEnabled(field, kTurns);
    auto *sheet = shown<OverlayLayer>(m_window.get(), "monumentSheet");
    ASSERT_NE(sheet, nullptr);
    QStringList options;
    for (QPushButton *b : sheet->findChildren<QPushButton *>())
        if (b->objectName() != "sheetClose")
            options << shownText(b);
    EXPECT_EQ(options, (QStringList { kMonument, "Red Fort" })) << "compact sheet";
    clickEnabled(shown<QPushButton>(sheet, "sheetClose"), kTurns);

    // The confirmation screen's read-only toggles: the monument and the operator's city.
    resize(1300, 800);
    clickEnabled(shown<QPushButton>(home, "proceedButton"), kTurns);
    auto *confirm = qobject_cast<ConfirmPage *>(m_nav->currentScreen());
    ASSERT_NE(confirm, nullptr);
    QStringList fields;
    for (CustomToggleButton *t : visible<CustomToggleButton>(confirm))
        fields << shownText(t->button(0));
    EXPECT_TRUE(fields.contains(kMonument)) << fields.join(" | ").toStdString();
    EXPECT_TRUE(fields.contains(kCity)) << fields.join(" | ").toStdString();
}
