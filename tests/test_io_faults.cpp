// A failing disk: each POSIX I/O call the counter makes during a sale, a ticket's cancellation, an
// upload's batch recorded and marked, an export (CSV, XLSX, PDF) and a backup is failed in turn,
// with EIO and with ENOSPC, through libfiu's POSIX wrappers (fiu_posix_preload.so, preloaded by
// CTest). Whatever call fails, the operator hears of the failure (never a success), the activity
// log has the failure's row where the operation logs one (a sale, a status change, a batch; an
// export and a backup log nothing), and nothing stored before is lost or half-changed.
//
// COUNTER_IO_FAULTS=all fails every call point (scripts/power-cuts); otherwise an even share of
// them and every rename, deletion and sync.

#include "reliab/storeChecks.h"
#include "screen/confirm_page.h"
#include "screen/home_page.h"
#include "services/bookingService.h"
#include "services/databaseBackupService.h"
#include "services/databaseServices.h"
#include "support/runTask.h"
#include "support/testEnv.h"
#include "support/widgetHelpers.h"
#include "testing/storeRows.h"
#include "testing/unsignedJwt.h"
#include "utils/export_csv.h"
#include "widgets/navigator.h"
#include "widgets/toster.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <cerrno>
#include <fiu-control.h>
#include <fiu.h>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int kShare = 24;

// The families of calls a store or a file is written with, through descriptors and through stdio
// (the XLSX writer's); the event loop's own (poll) and the network's are left alone.
const char *const kPoints[]
    = { "posix/io/oc/*", "posix/io/rw/*", "posix/io/sync/*", "posix/io/dir/*", "posix/stdio/*" };

int g_calls = 0;
int g_failAt = 0; // 0: count only
bool g_counting = false;
std::vector<std::string> g_names; // of the calls counted, when failing none

int decide(const char *name, int *, void **, unsigned int *)
{
    if (!g_counting)
        return 0;
    ++g_calls;
    if (g_failAt == 0)
        g_names.emplace_back(name);
    return g_calls == g_failAt ? 1 : 0;
}

// The calls a share of the points always includes: the few that decide what a file's name
// holds (renames, deletions, syncs).
bool decisive(const std::string &name)
{
    return name.rfind("posix/io/dir/", 0) == 0 || name.rfind("posix/io/sync/", 0) == 0
        || name == "posix/stdio/oc/fclose" || name == "posix/stdio/fflush"
        || name == "posix/stdio/remove";
}

bool preloaded()
{
    // The POSIX wrappers are in the process only when CTest preloaded them.
    return qEnvironmentVariable("LD_PRELOAD").contains(QLatin1String("fiu_posix_preload"));
}

void enableAll(int error)
{
    for (const char *point : kPoints)
        fiu_enable_external(point, 1, reinterpret_cast<void *>(static_cast<intptr_t>(error)), 0,
                            decide);
}

void disableAll()
{
    for (const char *point : kPoints)
        fiu_disable(point);
}

// The order numbers of the 120 orders in the seed store.
QString seededOrderNo(int i)
{
    return QStringLiteral("F%1").arg(i, 31, 10, QLatin1Char('0'));
}

// Runs `body`; whether it got through without raising, as the operator would be told.
bool succeeds(const std::function<void()> &body)
{
    try {
        body();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

class IoFault : public StoreTest
{
protected:
    void SetUp() override
    {
        // A run without the wrappers would fail no call at all and prove nothing: it fails. CTest
        // leaves the test out, with a reason it prints, where they cannot be preloaded.
        ASSERT_TRUE(preloaded())
            << "libfiu's POSIX wrappers are not preloaded (LD_PRELOAD=fiu_posix_preload.so): "
               "run the test through CTest";
        StoreTest::SetUp();
        fiu_init(0);
        DatabaseService &db = DatabaseService::instance();
        db.initializeDatabase();
        db.insertMonumentData("1204", "Old Fort", "Monument", "operator01");
        db.insertFeesData(40, 20, "1204", "Indian", 101, 10.0, 2.0, 5.0, 1.0, "operator01");
        for (int i = 1; i <= 120; ++i)
            store_rows::addUnsentOrder(seededOrderNo(i));
        db.close();
        m_seed = m_root.filePath("seed.db");
        ASSERT_TRUE(QFile::copy(dbFile(), m_seed));
    }

    void TearDown() override
    {
        // A test refused above set nothing up: libfiu was never initialised.
        if (!preloaded())
            return;
        g_counting = false;
        disableAll();
        StoreTest::TearDown();
    }

    void startFromSeed()
    {
        restoreStore(m_seed, dbFile());
        DatabaseService::instance()
            .initializeDatabase(); // the store is open when the operator acts
    }

    // Runs `operation` with each chosen call failed in turn (EIO, then ENOSPC); `operation` says
    // whether the operator was told it succeeded, and `check` what must hold after it either way.
    int everyCall(const std::function<bool()> &operation,
                  const std::function<QStringList(bool)> &check)
    {
        startFromSeed();
        g_calls = 0;
        g_failAt = 0;
        g_names.clear();
        enableAll(EIO);
        g_counting = true;
        const bool clean = operation();
        g_counting = false;
        disableAll();
        EXPECT_TRUE(clean) << "the operation succeeds without a fault";
        const int points = g_calls;
        // The wrappers are preloaded but saw no call: the faults below would fail nothing.
        EXPECT_GT(points, 0) << "libfiu's wrappers saw no I/O call of the operation";
        const int stride = qEnvironmentVariable("COUNTER_IO_FAULTS") == QLatin1String("all")
            ? 1
            : std::max(1, (points + kShare - 1) / kShare);
        std::vector<int> chosen;
        for (int failAt = 1; failAt <= points; ++failAt)
            if ((failAt - 1) % stride == 0 || decisive(g_names[size_t(failAt - 1)]))
                chosen.push_back(failAt);
        int tried = 0;
        for (const int error : { EIO, ENOSPC }) {
            for (const int failAt : chosen) {
                startFromSeed();
                g_calls = 0;
                g_failAt = failAt;
                enableAll(error);
                g_counting = true;
                const bool succeeded = operation();
                g_counting = false;
                disableAll();
                ++tried;
                const QStringList faults = check(succeeded);
                EXPECT_TRUE(faults.isEmpty())
                    << "call " << failAt << " of " << points << " failed with "
                    << (error == EIO ? "EIO" : "ENOSPC") << ":\n"
                    << faults.join('\n').toStdString();
                if (!faults.isEmpty())
                    return tried;
            }
        }
        std::cout << "[ io faults ] "
                  << ::testing::UnitTest::GetInstance()->current_test_info()->name()
                  << (m_label.isEmpty() ? "" : " " + m_label.toStdString()) << ": " << tried
                  << " of " << 2 * points << " call points failed\n";
        return tried;
    }

    // The 120 orders stored before are there whole.
    QStringList earlierOrdersKept()
    {
        QSet<QString> earlier;
        for (int i = 1; i <= 120; ++i)
            earlier.insert(seededOrderNo(i));
        return reliab::storeFaults(dbFile(), earlier);
    }

    // Rows of the activity log under `condition` that were not in the seed store.
    int newLogRows(const QString &condition) const
    {
        const QString count = "SELECT count(*) FROM activity_log WHERE " + condition;
        return RawDb(dbFile()).scalar(count).toInt() - RawDb(m_seed).scalar(count).toInt();
    }

    QString m_seed;
    QString m_label; // of the case in a table of them
};

} // namespace

TEST_F(IoFault, ASaleThatMeetsAFailingCallFailsWholeAndIsLogged)
{
    QString orderNo;
    const auto sale = [&] {
        BookingState booking { QStringLiteral("operator01") };
        booking.fetchMonumentListFromDatabase();
        booking.adultsText = "3";
        booking.childrenText = "1";
        const auto created = createOrder(booking, "CNT01");
        orderNo = created ? created->orderNo : QString();
        return created.has_value() && created->orderNo.size() == 32;
    };
    const auto check = [&](bool succeeded) {
        QStringList faults = earlierOrdersKept();
        if (!faults.isEmpty())
            return faults;
        const RawDb raw(dbFile());
        const int extra = raw.scalar("SELECT count(*) FROM order_mstr").toInt() - 120;
        if (succeeded && extra != 1)
            faults << "the sale was reported stored but is not there";
        if (!succeeded && extra != 0)
            faults << "the sale failed but is stored";
        // Only one call fails: the failure's own row is written after it.
        if (!succeeded
            && raw.scalar("SELECT count(*) FROM activity_log WHERE al_module = 'HomePage' AND "
                          "al_op = 'Proceed Click "
                          "handler Function.'")
                    .toInt()
                != 1)
            faults << "the sale failed without its row in the activity log";
        return faults;
    };
    EXPECT_GT(everyCall(sale, check), 0);
}

TEST_F(IoFault, ABatchThatMeetsAFailingCallIsRecordedWholeOrNotAtAllAndMarkedOnlyWhenReported)
{
    const auto record = [&] {
        int recorded = 0;
        return succeeds([&] {
                   DatabaseService &db = DatabaseService::instance();
                   recorded = db.recordSyncBatch("CNT01000001");
                   if (recorded == 100)
                       db.updateSyncMasterStatus("CNT01000001", "Success");
               })
            && recorded == 100;
    };
    const auto check = [&](bool succeeded) {
        QStringList faults = earlierOrdersKept();
        if (!faults.isEmpty())
            return faults;
        const RawDb raw(dbFile());
        const int rows = raw.scalar("SELECT count(*) FROM sync_mstr").toInt();
        const int marked
            = raw.scalar("SELECT count(*) FROM order_mstr WHERE om_sync_status = 'True'").toInt();
        if (rows != marked || (rows != 0 && rows != 100))
            faults << QStringLiteral("%1 batch rows, %2 orders marked").arg(rows).arg(marked);
        const int accepted
            = raw.scalar("SELECT count(*) FROM sync_mstr WHERE sm_sync_status = 'Success'").toInt();
        if (succeeded != (accepted == 100))
            faults << QStringLiteral(
                          "the batch was reported %1 but %2 of its rows are marked Success")
                          .arg(succeeded ? "marked" : "failed")
                          .arg(accepted);
        // Only one call fails: the failure's row is written after it, whichever step it hit.
        if (!succeeded
            && newLogRows("al_module = 'DATABASE' AND al_type = 'Sync' AND al_error != ''") != 1)
            faults << "the batch failed without one row of its failure in the activity log";
        if (succeeded && newLogRows("al_error != ''") != 0)
            faults << "the batch was recorded and marked, but a failure was logged";
        return faults;
    };
    EXPECT_GT(everyCall(record, check), 0);
}

TEST_F(IoFault, AStatusChangeThatMeetsAFailingCallIsMadeOnlyWhenReported)
{
    const QString orderNo = seededOrderNo(1);
    const auto cancel
        = [&] { return succeeds([&] { cancelTicket(orderNo, "operator01", "Wrong date"); }); };
    const auto check = [&](bool succeeded) {
        QStringList faults = earlierOrdersKept();
        if (!faults.isEmpty())
            return faults;
        const RawDb raw(dbFile());
        const RawDb::Row row = raw.query("SELECT om_status, om_cancellation_reason FROM order_mstr "
                                         "WHERE om_order_no = '"
                                         + orderNo + "'")
                                   .at(0);
        const bool changed = row[0].toString() == "CANCELLED" && row[1].toString() == "Wrong date";
        if (!changed && row[0].toString() != "PRINTED")
            faults << "half a change: " + row[0].toString() + " / " + row[1].toString();
        if (succeeded != changed)
            faults << QStringLiteral("the cancellation was reported %1 but the order is %2")
                          .arg(succeeded ? "made" : "failed", row[0].toString());
        // The change's success row lands with it; a failure has its own row.
        const QString ofTheChange = "al_module = 'DATABASE' AND al_op = 'Fetch Ticket Data' AND ";
        const int successRows = newLogRows(ofTheChange + "al_msg = 'Success' AND al_error = ''");
        const int failureRows = newLogRows(ofTheChange + "al_error != ''");
        if (changed != (successRows == 1) || successRows > 1)
            faults << QStringLiteral("the order is %1 with %2 success rows in the activity log")
                          .arg(row[0].toString())
                          .arg(successRows);
        if (!succeeded && failureRows != 1)
            faults << "the cancellation failed without its row in the activity log";
        return faults;
    };
    EXPECT_GT(everyCall(cancel, check), 0);
}

TEST_F(IoFault, AnExportThatMeetsAFailingCallFailsAndLeavesTheEarlierFileWhole)
{
    const QStringList headers { "Order", "Amount" };
    QList<QVariantList> rows;
    for (int i = 0; i < 500; ++i)
        rows.append({ QStringLiteral("order %1").arg(i), 40.0 });
    // Each format, and how its last bytes show a file written to its end.
    struct Format
    {
        const char *name;
        std::function<QString(const QList<QVariantList> &)> write;
        std::function<bool(const QByteArray &)> ends;
    };
    const Format formats[] = {
        { "CSV",
          [&](const QList<QVariantList> &r) {
              return ExportCsvUtil().exportToCsv("C1", "u", "Date: x", "Sales", headers, r);
          },
          [](const QByteArray &b) {
              return b.count("\r\n") == 4 + 500 && b.endsWith("order 499,40.0");
          } },
        { "XLSX",
          [&](const QList<QVariantList> &r) {
              return ExportCsvUtil().exportToExcel("C1", "u", "Date: x", "Sales", headers, r);
          },
          // the zip's end record, written last
          [](const QByteArray &b) {
              return b.size() > 22 && b.mid(b.size() - 22, 4) == "PK\x05\x06";
          } },
        { "PDF",
          [&](const QList<QVariantList> &r) {
              return ExportCsvUtil().exportToPdf("C1", "u", "Date: x", "Sales", headers, r,
                                                 "Sales");
          },
          [](const QByteArray &b) { return b.trimmed().endsWith("%%EOF"); } },
    };
    for (const Format &format : formats) {
        SCOPED_TRACE(format.name);
        m_label = format.name;
        // The file of the same name an earlier export left (one row), put back before each try.
        const QString earlier = format.write({ { "x", 1.0 } });
        QByteArray earlierBytes;
        {
            QFile file(earlier);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            earlierBytes = file.readAll();
        }
        const auto exportFile = [&] {
            g_counting = false;
            {
                QFile file(earlier);
                if (!file.open(QIODevice::WriteOnly)
                    || file.write(earlierBytes) != earlierBytes.size())
                    return false;
            }
            g_counting = true;
            QString written;
            return succeeds([&] { written = format.write(rows); }) && written == earlier;
        };
        const auto check = [&](bool succeeded) {
            QStringList faults;
            QFile file(earlier);
            if (!file.open(QIODevice::ReadOnly))
                return QStringList { "the export's file is gone" };
            const QByteArray bytes = file.readAll();
            // The whole new export, or (when the export failed) the earlier file as it was; a
            // failure once the new file is in place (its folder could not be synced) may leave
            // either.
            const bool whole
                = bytes != earlierBytes && bytes.size() > earlierBytes.size() && format.ends(bytes);
            if (succeeded && !whole)
                faults << QStringLiteral("the export was reported written but holds %1 bytes")
                              .arg(bytes.size());
            if (!succeeded && !whole && bytes != earlierBytes)
                faults << "the export failed and left the file half-changed";
            const QStringList left = QDir(QFileInfo(earlier).path())
                                         .entryList({ ".export-*" }, QDir::Files | QDir::Hidden);
            if (!left.isEmpty())
                faults << "hidden files left: " + left.join(' ');
            return faults;
        };
        EXPECT_GT(everyCall(exportFile, check), 0);
    }
}

TEST_F(IoFault, ABackupThatMeetsAFailingCallIsGivenUpAndTheStoreIsUntouched)
{
    const auto backup = [&] {
        QDir(backupDir()).removeRecursively();
        return !test_support::runTask(DatabaseBackupService().backupDatabaseFile()).isEmpty();
    };
    const auto check = [&](bool succeeded) {
        QStringList faults = earlierOrdersKept();
        const QDir backups(backupDir());
        const QStringList files = backups.entryList(QDir::Files | QDir::Hidden);
        if (succeeded && files.size() != 1)
            faults << "the backup was reported written but the folder holds: " + files.join(", ");
        for (const QString &name : files) {
            if (!name.endsWith(".db")) {
                faults << "left behind: " + name;
                continue;
            }
            const RawDb copy(backups.filePath(name));
            if (copy.scalar("PRAGMA integrity_check").toString() != "ok"
                || copy.scalar("SELECT count(*) FROM order_mstr").toInt() != 120)
                faults << name + " is not a whole backup";
        }
        return faults;
    };
    EXPECT_GT(everyCall(backup, check), 0);
}

// A full disk: every write of the store fails with ENOSPC while it lasts. "Proceed" says so and
// keeps the form; once there is space again the same press sells, and the refusal's row of the
// activity log, kept meanwhile, is in the store.
TEST_F(IoFault, AFullDiskRefusesASaleAloudKeepsTheFormAndSellsOnceThereIsSpace)
{
    startFromSeed();
    DatabaseService &db = DatabaseService::instance();
    db.insertUserData("1", "Agra", "CNT01", "refresh",
                      unsignedJwt(m_clock.nowMicros() / 1000000 + 3600), 0, "operator01", "secret",
                      "OPERATOR");
    const SessionValues session {
        "1", "Agra", "operator01",
        RawDb(dbFile()).scalar("SELECT ua_user_pass FROM user_auth").toString(), "CNT01"
    };
    QWidget window;
    window.resize(1300, 800);
    auto *navigator = new Navigator(&window);
    navigator->resize(window.size());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto *home = new HomePage(session, false);
    navigator->push(home, "/home");
    settle(3);
    auto *proceed = shown<QPushButton>(home, "proceedButton");
    ASSERT_NE(proceed, nullptr);
    ASSERT_TRUE(proceed->isEnabled()) << "Old Fort, the one monument, is chosen";
    const auto form = [&] {
        QStringList texts;
        for (QLabel *label : visible<QLabel>(home))
            texts << label->text();
        return texts;
    };
    const QStringList before = form();
    const auto refusals = [&] {
        return RawDb(dbFile())
            .scalar("SELECT count(*) FROM activity_log WHERE al_module = 'HomePage' AND al_op = "
                    "'Proceed Click handler Function.' AND al_error LIKE '%full%'")
            .toInt();
    };

    fiu_enable("posix/io/rw/pwrite", 1, reinterpret_cast<void *>(intptr_t(ENOSPC)), 0);
    clickEnabled(proceed, 3);
    fiu_disable("posix/io/rw/pwrite");
    EXPECT_EQ(navigator->currentScreen(), home) << "the booking form stays";
    QStringList said;
    for (TransientMessage *m : visible<TransientMessage>(&window))
        if (m->kind() == TransientMessage::Kind::SnackBar && !m->success())
            said << m->text();
    EXPECT_EQ(said, QStringList { "Something went wrong!" });
    EXPECT_EQ(form(), before) << "the form keeps what was chosen";
    EXPECT_EQ(RawDb(dbFile()).scalar("SELECT count(*) FROM order_mstr").toInt(), 120);
    EXPECT_GT(db.pendingLogs(), 0) << "the refusal's row waits for space";
    EXPECT_EQ(refusals(), 0);

    clickEnabled(proceed, 3);
    EXPECT_NE(qobject_cast<ConfirmPage *>(navigator->currentScreen()), nullptr)
        << "the same press sells once there is space";
    EXPECT_EQ(RawDb(dbFile()).scalar("SELECT count(*) FROM order_mstr").toInt(), 121);
    EXPECT_EQ(db.pendingLogs(), 0);
    EXPECT_GE(refusals(), 1) << "the refusal is on record";
}
