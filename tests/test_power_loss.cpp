// Power cuts at every durability point: each scenario runs once to count the points it comes to
// (SQLite's syncs, the program's own file syncs, renames and folder syncs), then again from the
// same store with the power cut at each of them in turn (and once after the last), in both ways a
// disk can lose power (unsynced writes and names lost; unsynced writes lost, the last one torn,
// names kept). Each cut run is the test again in a process of its own, killed where the cut
// comes; each must come to its point. After each cut the disk is rebuilt as the cut left it, the
// store is opened again by the program's own start-up and must hold what the program had told
// the operator, and nothing half-written.
//
// CI cuts at every point of a scenario of at most kShortScenario points per mode (all of them
// today); a longer one at an even share and at the first three and the last point of each kind.
// COUNTER_POWER_CUTS=all tries every point of every scenario (scripts/power-cuts);
// COUNTER_POWER_CUTS=share cuts even the short ones at the share only.

#include "gateCheckin.h"
#include "models/master_data_model.h"
#include "platform/durableFile.h"
#include "platform/paths.h"
#include "reliab/storeChecks.h"
#include "services/bookingService.h"
#include "services/databaseBackupService.h"
#include "services/databaseServices.h"
#include "services/qrCodeGeneratorService.h"
#include "services/settings.h"
#include "services/signInService.h"
#include "services/syncService.h"
#include "siteCheckin.h"
#include "support/powerLossSystem.h"
#include "support/powerLossVfs.h"
#include "support/runTask.h"
#include "support/serviceBackedTest.h"
#include "support/testEnv.h"
#include "testing/fakeConnectivity.h"
#include "testing/storeRows.h"
#include "utils/export_csv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <functional>
#include <gtest/gtest-spi.h>
#include <iostream>
#include <set>
#include <sqlite3.h>

namespace {

// Scenarios with at most this many cut points (per mode) are cut at every one of them; longer
// ones at an even share of kShare points, and at the first three and the last point of each kind.
constexpr int kShortScenario = 100;
constexpr int kShare = 12;

bool everyPoint()
{
    return qEnvironmentVariable("COUNTER_POWER_CUTS") == QLatin1String("all");
}

// A run of this program started to be cut: which point, in which mode, in whose folder, and
// where to report what it told and where the cut came.
struct ChildCut
{
    int cutAt = 0;
    power_loss::Mode mode = power_loss::Mode::DropUnsynced;
    QString root;
    QString report;
};

const std::optional<ChildCut> &childCut()
{
    static const std::optional<ChildCut> cut = []() -> std::optional<ChildCut> {
        const QStringList spec = qEnvironmentVariable("COUNTER_POWER_CUT").split(' ');
        if (spec.size() != 2)
            return std::nullopt;
        return ChildCut { spec[0].toInt(),
                          spec[1] == "torn" ? power_loss::Mode::TearLastSector
                                            : power_loss::Mode::DropUnsynced,
                          qEnvironmentVariable("COUNTER_POWER_CUT_ROOT"),
                          qEnvironmentVariable("COUNTER_POWER_CUT_REPORT") };
    }();
    return cut;
}

// What the program had told the operator while the power was on; in a run that is cut, each
// item also goes to the harness's report as it is told.
struct Told
{
    QSet<QString> items;
    void add(const QString &what)
    {
        if (power_loss::isCut())
            return;
        items.insert(what);
        if (const auto &child = childCut()) {
            QFile report(child->report);
            if (!report.open(QIODevice::WriteOnly | QIODevice::Append)
                || report.write(("told " + what + "\n").toUtf8()) < 0 || !report.flush())
                std::abort();
        }
    }
    bool has(const QString &what) const { return items.contains(what); }
};

QStringList column(const QString &file, const QString &sql)
{
    return reliab::column(RawDb(file), sql);
}

// The cut points to try of a scenario whose counting run met these kinds of point in this order
// (the point after the last sync is always tried).
std::vector<int> chosenPoints(const QStringList &kinds)
{
    const int points = int(kinds.size()) + 1;
    std::vector<int> chosen;
    // COUNTER_POWER_CUTS=share samples short scenarios too: what CI would cut of a long one.
    const bool shareOnly = qEnvironmentVariable("COUNTER_POWER_CUTS") == QLatin1String("share");
    if (everyPoint() || (kinds.size() <= kShortScenario && !shareOnly)) {
        for (int cutAt = 1; cutAt <= points; ++cutAt)
            chosen.push_back(cutAt);
        return chosen;
    }
    std::set<int> share;
    const int stride = (points + kShare - 1) / kShare;
    for (int cutAt = 1; cutAt < points; cutAt += stride)
        share.insert(cutAt);
    // The first few of each kind, where the work running alongside (a sale between two slices)
    // meets the first ones, and the last.
    for (const QString &kind : QSet<QString>(kinds.begin(), kinds.end())) {
        for (qsizetype at = kinds.indexOf(kind), n = 0; at >= 0 && n < 3;
             at = kinds.indexOf(kind, at + 1), ++n)
            share.insert(int(at) + 1);
        share.insert(int(kinds.lastIndexOf(kind)) + 1);
    }
    share.insert(points);
    return { share.begin(), share.end() };
}

// The folder a test works in: its own, or, in a run to be cut, that of the run that started it.
QString runFolder(const QTemporaryDir &own)
{
    return childCut() ? childCut()->root : own.path();
}

// In a run to be cut: the program's folders are those of the run that started it, emptied of
// everything but the report this run is to write.
void takeOverRunFolder()
{
    if (!childCut())
        return;
    const QDir folder(childCut()->root);
    Paths::setOverrides(
        { folder.filePath("databases"), folder.filePath("backups"), folder.filePath("exports") });
    for (const QFileInfo &entry :
         folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (entry.absoluteFilePath() == QFileInfo(childCut()->report).absoluteFilePath())
            continue;
        if (entry.isDir())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
}

// Runs `scenario` after `start()` at every chosen cut point of both modes and returns how many
// runs were cut; each outcome that breaks `check` fails the test with the cut named. `uncut` gets
// what the scenario told in a run with the power on throughout (the run that counts the cut
// points). `folders` are those whose names the cut models.
//
// Each cut run is this test again in a process of its own, in the same folder, which the cut
// kills where it comes (no clean-up, no later call of the program); the disk it leaves is
// rebuilt here and `check` sees it. Every run must come to the point it was to be cut at.
// `beforeRun`, here, readies what the run needs outside the folder and tells it how to find it.
int cutEverywhere(const std::function<void()> &start, const std::function<void(Told &)> &scenario,
                  const std::function<QStringList(const Told &)> &check, Told &uncut,
                  const QString &root, const QStringList &folders,
                  const std::function<void(QProcessEnvironment &)> &beforeRun = {},
                  bool pointsVary = false)
{
    const QString keep = QDir(root).filePath(QStringLiteral(".power-loss-kept"));
    if (const auto &child = childCut()) {
        start();
        DatabaseService::instance().close(); // opened again through the VFS
        power_loss::arm({ .cutAt = child->cutAt,
                          .mode = child->mode,
                          .folders = folders,
                          .keep = keep,
                          .endReport = child->report });
        Told told;
        scenario(told);
        power_loss::cutNow(); // the power goes after the scenario: this process ends here
        return 0;
    }
    start();
    DatabaseService::instance().close(); // opened again through the VFS
    QStringList kinds;
    {
        // Names kept: this run is not cut, and the program may still hold its files open.
        power_loss::Armed counting({ .cutAt = 0,
                                     .mode = power_loss::Mode::TearLastSector,
                                     .folders = folders,
                                     .keep = keep,
                                     .endReport = {} });
        Told told;
        scenario(told);
        kinds = power_loss::kinds();
        uncut = told;
    }
    DatabaseService::instance().close();
    const int points = int(kinds.size()) + 1; // and once after the last sync
    const std::vector<int> chosen = chosenPoints(kinds);
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    int tried = 0;
    int early = 0; // runs of a scenario whose points vary that ended before their point
    for (const power_loss::Mode mode :
         { power_loss::Mode::DropUnsynced, power_loss::Mode::TearLastSector }) {
        for (const int cutAt : chosen) {
            Told told;
            QStringList faults;
            const QString where_ = QStringLiteral("power cut at point %1 of %2%3 (%4)")
                                       .arg(cutAt)
                                       .arg(points - 1)
                                       .arg(cutAt < points ? ", " + kinds[cutAt - 1]
                                                           : QStringLiteral(", after the last"))
                                       .arg(power_loss::modeName(mode));
            {
                // A scenario whose points depend on timing (the deletion's slices) may come to a
                // point one run and not the next: it has three runs to come to it.
                for (int attempt = 1; attempt <= 3; ++attempt) {
                    faults.clear();
                    told.items.clear();
                    const QString report = QDir(root).filePath(QStringLiteral("cut-report"));
                    QFile::remove(report);
                    QFile::remove(report + ".disk");
                    QProcess run;
                    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                    if (beforeRun)
                        beforeRun(env);
                    env.insert("COUNTER_POWER_CUT",
                               QStringLiteral("%1 %2").arg(cutAt).arg(
                                   mode == power_loss::Mode::TearLastSector ? "torn" : "drop"));
                    env.insert("COUNTER_POWER_CUT_ROOT", root);
                    env.insert("COUNTER_POWER_CUT_REPORT", report);
                    run.setProcessEnvironment(env);
                    run.setProcessChannelMode(QProcess::MergedChannels);
                    run.start(QCoreApplication::applicationFilePath(),
                              { QStringLiteral("--gtest_filter=%1.%2")
                                    .arg(test->test_suite_name(), test->name()) });
                    run.waitForFinished(-1);
                    const QByteArray output = run.readAll();
                    QFile file(report);
                    QString cutLine;
                    if (file.open(QIODevice::ReadOnly))
                        for (const QString &line : QString::fromUtf8(file.readAll()).split('\n')) {
                            if (line.startsWith("told "))
                                told.items.insert(line.mid(5));
                            else if (line.startsWith("cut "))
                                cutLine = line;
                        }
                    const QStringList cutAs = cutLine.split(' ');
                    // The point after the last is the scenario's end, however many it made (a run
                    // that made one more was cut there).
                    const bool atItsPoint = cutLine == QStringLiteral("cut %1 point").arg(cutAt)
                        || (cutAt == points && cutAs.value(2) == QLatin1String("end"));
                    // Killed: a signal where there is one, else the status the cut ends it with.
                    const bool killed = run.exitStatus() == QProcess::CrashExit
                        || run.exitCode() == power_loss::system::endedByCutStatus;
                    if (cutLine.isEmpty() || !killed) {
                        faults << "the run was not cut; it ended by itself:\n"
                                + QString::fromUtf8(output.right(3000));
                        break;
                    }
                    // A scenario whose points vary with its timing (the deletion's slices shrink on
                    // a slow machine) may end before a late point: that run was cut at its end.
                    const bool endedEarly = !atItsPoint && pointsVary && attempt == 3
                        && cutAs.value(2) == QLatin1String("end");
                    if (!atItsPoint && !endedEarly) {
                        faults << QStringLiteral(
                                      "the run never came to its cut point: it made %1 cut "
                                      "points")
                                      .arg(cutAs.value(1));
                        continue;
                    }
                    faults.clear();
                    if (endedEarly)
                        ++early;
                    power_loss::restoreAfterCut(report);
                    break;
                }
            }
            DatabaseService::instance().close();
            ++tried;
            if (faults.isEmpty())
                faults = check(told);
            EXPECT_TRUE(faults.isEmpty()) << where_.toStdString() << ":\n"
                                          << faults.join('\n').toStdString();
            if (!faults.isEmpty())
                return tried;
        }
    }
    QMap<QString, int> perKind;
    for (const int cutAt : chosen)
        if (cutAt < points)
            ++perKind[kinds[cutAt - 1]];
    QStringList cutKinds;
    for (auto it = perKind.begin(); it != perKind.end(); ++it)
        cutKinds << QStringLiteral("%1 x%2").arg(it.key()).arg(it.value());
    std::cout << "[ power cuts ] " << test->name() << ": " << tried << " cuts of " << 2 * points
              << " cut points, each in a process of its own"
              << (early ? "; " + std::to_string(early) + " ended before their point" : "")
              << "; per mode: " << cutKinds.join(", ").toStdString() << ", after the last\n";
    return tried;
}

class PowerCut : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        takeOverRunFolder();
        DatabaseService::instance().initializeDatabase();
    }

    QString rootPath(const QString &name) const { return QDir(runFolder(m_root)).filePath(name); }
    QString root() const { return rootPath(QStringLiteral(".")); }
    QString dbFile() const { return rootPath(QStringLiteral("databases/mirel_zor.db")); }
    QString backupDir() const { return rootPath(QStringLiteral("backups")); }

    // The store as it stands is where every run of the scenario starts.
    void keepSeed()
    {
        DatabaseService::instance().close();
        m_seed = rootPath(QStringLiteral("seed.db"));
        QFile::remove(m_seed);
        ASSERT_FALSE(QFileInfo::exists(dbFile() + "-wal")) << "the store is closed whole";
        ASSERT_TRUE(QFile::copy(dbFile(), m_seed));
    }

    void startFromSeed()
    {
        restoreStore(m_seed, dbFile());
        QDir(backupDir()).removeRecursively();
    }

    // Old Fort (a 5.0 museum charge) for operator01, and a booking form that sells it.
    static BookingState oldFortBooking()
    {
        DatabaseService::instance().insertMonumentData("1204", "Old Fort", "Monument",
                                                       "operator01");
        DatabaseService::instance().insertFeesData(40, 20, "1204", "Indian", 101, 0.0, 0.0, 5.0,
                                                   0.0, "operator01");
        BookingState booking { QStringLiteral("operator01") };
        booking.fetchMonumentListFromDatabase();
        return booking;
    }

    // `pointsVary`: the scenario comes to more or fewer points with the machine's speed.
    int everyCut(const std::function<void(Told &)> &scenario,
                 const std::function<QStringList(const Told &)> &check, bool pointsVary = false)
    {
        return cutEverywhere([this] { startFromSeed(); }, scenario, check, m_uncut, root(),
                             { rootPath("databases"), backupDir() }, {}, pointsVary);
    }

    QString m_seed;
    Told m_uncut; // what the scenario told with the power on throughout
};

// The store opens and is sound: the checks every scenario shares.
QStringList soundStore(const QString &dbFile, const QSet<QString> &sold = {})
{
    return reliab::storeFaults(dbFile, sold);
}

} // namespace

TEST_F(PowerCut, ASaleIsWholeOnceProceedReturnedAndAbsentBeforeItsStatusChangeDoneOrNot)
{
    DatabaseService &db = DatabaseService::instance();
    db.insertMonumentData("1204", "Old Fort", "Monument", "operator01");
    db.insertFeesData(40, 20, "1204", "Indian", 101, 10.0, 2.0, 5.0, 1.0, "operator01");
    BookingState booking { QStringLiteral("operator01") };
    booking.fetchMonumentListFromDatabase();
    ASSERT_EQ(booking.monumentText, "Old Fort");
    booking.adultsText = "3";
    booking.childrenText = "2";
    keepSeed();

    const auto sale = [&](Told &told) {
        // Proceed, then Print All confirmed; Proceed again, then the tickets cancelled.
        for (const bool printed : { true, false }) {
            const std::optional<CreatedOrder> created = createOrder(booking, "CNT01");
            if (!created)
                continue;
            told.add("sold " + created->orderNo);
            try {
                if (printed)
                    confirmPrinted(created->orderNo, "operator01");
                else
                    cancelTicket(created->orderNo, "operator01", "Wrong date");
                told.add((printed ? "printed " : "cancelled ") + created->orderNo);
            } catch (const std::exception &) {
            }
        }
        // The program ends: the log is copied into the database file and removed.
        DatabaseService::instance().close();
    };
    const auto check = [&](const Told &told) {
        QSet<QString> sold;
        for (const QString &item : told.items)
            if (item.startsWith("sold "))
                sold.insert(item.mid(5));
        QStringList faults = soundStore(dbFile(), sold);
        if (!faults.isEmpty())
            return faults;
        const RawDb raw(dbFile());
        QStringList untold;
        for (const RawDb::Row &row :
             raw.query("SELECT om_order_no, om_status, om_cancellation_reason, om_updated_by FROM "
                       "order_mstr")) {
            const QString no = row[0].toString();
            const QString status = row[1].toString();
            if (told.has("printed " + no) && status != "PRINTED")
                faults << no + " was confirmed printed but is " + status;
            if (told.has("cancelled " + no) && status != "CANCELLED")
                faults << no + " was cancelled but is " + status;
            // A change the operator was not told of is the one the power cut short: it may have
            // landed (its commit on the disk, the program gone before saying so); only one can be.
            if (status != "QRGENERATED" && !told.has("printed " + no)
                && !told.has("cancelled " + no))
                untold << no + " is " + status;
            const bool changed = status != "QRGENERATED";
            if (changed != (row[3].toString() == "operator01")
                || (status == "PRINTED" && row[2].toString() != "")
                || (status == "CANCELLED" && row[2].toString() != "Wrong date"))
                faults << no + " holds half a status change: " + status + " / " + row[2].toString()
                        + " / " + row[3].toString();
        }
        // Proceed ends with the commit: only the order whose Proceed the cut came in may be there
        // without its Proceed having returned.
        for (const QString &no : column(dbFile(), "SELECT om_order_no FROM order_mstr"))
            if (!sold.contains(no))
                untold << no + " is stored though its Proceed never returned";
        if (untold.size() > 1)
            faults << "more than the work the cut came in landed untold: " + untold.join("; ");
        return faults;
    };
    EXPECT_GT(everyCut(sale, check), 0);
    EXPECT_EQ(m_uncut.items.size(), 4) << "two sales, one printed, one cancelled";
}

TEST_F(PowerCut, ASyncBatchAndItsOrdersMarksAgreeAndAMarkedBatchKeepsItsMark)
{
    store_rows::addUnsentOrders(QLatin1Char('P'), 150);
    keepSeed();

    // Two batches recorded, the first accepted by the service, the second refused.
    const auto upload = [&](Told &told) {
        DatabaseService &db = DatabaseService::instance();
        for (const auto &[batch, status] :
             { std::pair { "CNT01000001", "Success" }, { "CNT01000002", "Fail" } }) {
            try {
                const int taken = db.recordSyncBatch(batch);
                told.add(QStringLiteral("recorded %1 %2").arg(batch).arg(taken));
                db.updateSyncMasterStatus(batch, status);
                told.add(QStringLiteral("marked %1 %2").arg(batch, status));
            } catch (const std::exception &) {
            }
        }
        DatabaseService::instance().close();
    };
    const auto check = [&](const Told &told) {
        QStringList faults = soundStore(dbFile());
        if (!faults.isEmpty())
            return faults;
        const RawDb raw(dbFile());
        const QStringList disagree
            = reliab::column(raw,
                             "SELECT om_order_no FROM order_mstr o WHERE (om_sync_status = 'True') "
                             "!= EXISTS (SELECT 1 FROM "
                             "sync_mstr WHERE sm_ticket_id = o.om_order_no)");
        if (!disagree.isEmpty())
            faults << "orders whose mark and batch rows disagree: " + reliab::listed(disagree);
        const QStringList mixed
            = reliab::column(raw,
                             "SELECT sm_btch_id FROM sync_mstr GROUP BY sm_btch_id HAVING "
                             "count(DISTINCT sm_sync_status) > 1");
        if (!mixed.isEmpty())
            faults << "batches with rows in several states: " + mixed.join(' ');
        for (const auto &[batch, size, status] : { std::tuple { "CNT01000001", 100, "Success" },
                                                   std::tuple { "CNT01000002", 50, "Fail" } }) {
            const int rows
                = raw.scalar(
                         QStringLiteral("SELECT count(*) FROM sync_mstr WHERE sm_btch_id = '%1'")
                             .arg(batch))
                      .toInt();
            if (told.has(QStringLiteral("recorded %1 %2").arg(batch).arg(size)) && rows != size)
                faults << QStringLiteral("batch %1 was recorded with %2 orders but holds %3")
                              .arg(batch)
                              .arg(size)
                              .arg(rows);
            if (rows != 0 && rows != size)
                faults << QStringLiteral("batch %1 holds %2 orders of %3")
                              .arg(batch)
                              .arg(rows)
                              .arg(size);
            const QString held
                = raw.scalar(QStringLiteral(
                                 "SELECT sm_sync_status FROM sync_mstr WHERE sm_btch_id = '%1'")
                                 .arg(batch))
                      .toString();
            if (told.has(QStringLiteral("marked %1 %2").arg(batch, status)) && held != status)
                faults
                    << QStringLiteral("batch %1 was marked %2 but is %3").arg(batch, status, held);
            // A marking the program did not report is the one the power cut short: it may have
            // landed, as what it was to be.
            if (rows != 0 && held != "New" && held != status)
                faults
                    << QStringLiteral("batch %1 is %2, which it was never to be").arg(batch, held);
        }
        return faults;
    };
    EXPECT_GT(everyCut(upload, check), 0);
    EXPECT_TRUE(m_uncut.has("marked CNT01000002 Fail") && m_uncut.has("recorded CNT01000002 50"));
}

TEST_F(PowerCut, AMasterDataReplyIsStoredWholeOrNotAtAll)
{
    DatabaseService &db = DatabaseService::instance();
    db.insertMonumentData("1204", "Old Fort", "Monument", "operator01");
    db.insertFeesData(40, 20, "1204", "Indian", 101, 0.0, 0.0, 5.0, 0.0, "operator01");
    keepSeed();
    QList<NtnlData> reply;
    for (int i = 0; i < 600; ++i) {
        NtnlData m;
        m.monumentCd = 2000 + i;
        m.monumentName = QString("Monument %1").arg(i);
        m.type = "MONUMENT";
        for (const char *nationality : { "Indian", "Foreigner" }) {
            NtnlAmount a;
            a.nationality = nationality;
            a.adultAmount = 50;
            m.ntnlAmt.append(a);
        }
        reply.append(m);
    }

    const auto store = [&](Told &told) {
        try {
            test_support::runTask(DatabaseService::instance().storeMasterData(reply, "operator01"));
            told.add("stored");
        } catch (const std::exception &) {
        }
    };
    const auto check = [&](const Told &told) {
        QStringList faults = soundStore(dbFile());
        if (!faults.isEmpty())
            return faults;
        const RawDb raw(dbFile());
        const int monuments = raw.scalar("SELECT count(*) FROM monuments_dtls").toInt();
        const int fees = raw.scalar("SELECT count(*) FROM fees_mstr").toInt();
        const bool whole = monuments == 601 && fees == 1201;
        const bool before = monuments == 1 && fees == 1;
        if (!whole && !before)
            faults << QStringLiteral("half a reply: %1 monuments, %2 fee rows")
                          .arg(monuments)
                          .arg(fees);
        if (told.has("stored") && !whole)
            faults << "the reply was stored but is not there";
        return faults;
    };
    EXPECT_GT(everyCut(store, check), 0);
    EXPECT_TRUE(m_uncut.has("stored"));
}

TEST_F(PowerCut, TheDailyDeletionLosesNoOrderThatHasNotReachedTheServiceNorASaleMadeMeanwhile)
{
    BookingState booking = oldFortBooking();
    // 31 days old: half of them uploaded (gone after a whole pass), half waiting (kept for good).
    {
        DatabaseService::Transaction transaction(DatabaseService::instance());
        for (int i = 1; i <= 6000; ++i) {
            const QString no = QStringLiteral("D%1").arg(i, 31, 10, QLatin1Char('0'));
            const bool sent = i % 2 == 0;
            store_rows::addOrder({ .orderNo = no,
                                   .userId = "operator01",
                                   .counterName = "CNT01",
                                   .monumentCode = "1204",
                                   .bookedDate = "2024-03-31",
                                   .nationality = "Indian",
                                   .nationalityCode = 101,
                                   .adultCount = 1,
                                   .childCount = 0,
                                   .amount = 40.0,
                                   .paymentMethod = "Cash",
                                   .status = "PRINTED",
                                   .syncStatus = sent ? "True" : "",
                                   .createdBy = "System",
                                   .createdAt = "2024-03-31 10:00:00.000" });
            store_rows::addTicket({ .ticketNo = no + "A1",
                                    .type = "ADULT",
                                    .createdAt = "2024-03-31 10:00:00.000",
                                    .orderNo = no });
            if (sent)
                DatabaseService::instance().exec(
                    "INSERT INTO sync_mstr (sm_btch_id, sm_ticket_id, sm_sync_status, sm_sync_at) "
                    "VALUES "
                    "('CNT01000001', ?, 'Success', '2024-03-31T10:00:00')",
                    { no });
        }
        transaction.commit();
    }
    keepSeed();

    const auto deletion = [&](Told &told) {
        // A small log: the pass copies it into the database file every few slices, each copy a
        // sync point of its own.
        DatabaseService::instance().exec("PRAGMA wal_autocheckpoint=16");
        // Sales between the pass's slices, each answered while the pass runs.
        int sales = 0;
        QTimer sell;
        QObject::connect(&sell, &QTimer::timeout, [&] {
            if (++sales > 3)
                return sell.stop();
            if (const auto created = createOrder(booking, "CNT01"))
                told.add("sold " + created->orderNo);
        });
        sell.start(0);
        try {
            test_support::runTask(DatabaseService::instance().deleteOldData());
            told.add("done");
        } catch (const std::exception &) {
        }
        sell.stop();
    };
    const auto check = [&](const Told &told) {
        QSet<QString> sold;
        for (const QString &item : told.items)
            if (item.startsWith("sold "))
                sold.insert(item.mid(5));
        // A pass cut short may leave the tickets and sync rows of orders it deleted; the next
        // pass removes them, and leaves everything else whole.
        QStringList faults;
        try {
            test_support::runTask(DatabaseService::instance().deleteOldData());
        } catch (const std::exception &e) {
            faults << QStringLiteral("the next pass fails: ") + e.what();
        }
        faults << soundStore(dbFile(), sold);
        if (!faults.isEmpty())
            return faults;
        const RawDb raw(dbFile());
        if (const int left
            = raw.scalar("SELECT count(*) FROM order_mstr WHERE om_sync_status = 'True'").toInt())
            faults << QStringLiteral("the next pass left %1 uploaded orders").arg(left);
        const int waiting = raw.scalar("SELECT count(*) FROM order_mstr WHERE om_sync_status = '' "
                                       "AND om_created_at LIKE '2024-03-31%'")
                                .toInt();
        if (waiting != 3000)
            faults
                << QStringLiteral("%1 of the 3000 orders not yet uploaded are left").arg(waiting);
        return faults;
    };
    // Its slices shrink when they run slow: a slow counting run comes to more points than the
    // runs after it.
    EXPECT_GT(everyCut(deletion, check, /*pointsVary=*/true), 0);
    EXPECT_TRUE(m_uncut.has("done"));
    EXPECT_EQ(m_uncut.items.size(), 4) << "three sales during the pass";
}

TEST_F(PowerCut, ABackupUnderItsFinalNameIsCompleteAndASaleMadeMeanwhileIsKept)
{
    BookingState booking = oldFortBooking();
    store_rows::addUnsentOrders(QLatin1Char('B'), 12000);
    keepSeed();

    const auto backup = [&](Told &told) {
        // A sale on the first turn of the event loop the backup gives back.
        QTimer::singleShot(0, [&] {
            if (const auto created = createOrder(booking, "CNT01"))
                told.add("sold " + created->orderNo);
        });
        const QString path = test_support::runTask(DatabaseBackupService().backupDatabaseFile());
        if (!path.isEmpty())
            told.add("written " + path);
    };
    const auto check = [&](const Told &told) {
        QSet<QString> sold;
        for (const QString &item : told.items)
            if (item.startsWith("sold "))
                sold.insert(item.mid(5));
        QStringList faults = soundStore(dbFile(), sold);
        if (RawDb(dbFile())
                .scalar("SELECT count(*) FROM order_mstr WHERE om_created_at = '2024-05-01 "
                        "10:00:00.000'")
                .toInt()
            != 12000)
            faults << "the store lost orders";
        const QDir backups(backupDir());
        for (const QString &name : backups.entryList({ "*.db" }, QDir::Files)) {
            try {
                const RawDb copy(backups.filePath(name));
                const QString integrity = copy.scalar("PRAGMA integrity_check").toString();
                const int orders = copy.scalar("SELECT count(*) FROM order_mstr WHERE "
                                               "om_created_at = '2024-05-01 10:00:00.000'")
                                       .toInt();
                if (integrity != "ok" || orders != 12000)
                    faults << name + QStringLiteral(": %1, %2 orders").arg(integrity).arg(orders);
            } catch (const std::exception &e) {
                faults << name + ": " + e.what();
            }
        }
        for (const QString &item : told.items)
            if (item.startsWith("written ") && !QFileInfo::exists(item.mid(8)))
                faults << "the backup was reported written but is gone: " + item.mid(8);
        return faults;
    };
    EXPECT_GT(everyCut(backup, check), 0);
    EXPECT_EQ(m_uncut.items.size(), 2) << "a sale and the backup";
}

// The first start makes the store: its tables and schema version land together, so a cut leaves
// a file the next start takes as new, or the whole store.
TEST_F(PowerCut, AFirstStartCutAnywhereLeavesANewFileOrTheWholeStore)
{
    // The counter makes the file, and its folder, itself.
    const auto nothing = [&] {
        DatabaseService::instance().close();
        QDir(rootPath("databases")).removeRecursively();
    };

    const auto firstStart = [&](Told &told) {
        try {
            DatabaseService::instance().initializeDatabase();
            DatabaseService::instance().insertLogs("", "Success", "Startup", "First start", "Info",
                                                   "");
            told.add("started");
        } catch (const std::exception &) {
        }
    };
    const auto check = [&](const Told &told) {
        QStringList faults = soundStore(dbFile());
        if (!faults.isEmpty())
            return faults;
        const RawDb raw(dbFile());
        if (raw.scalar("PRAGMA user_version").toInt() != 1
            || raw.scalar("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name NOT "
                          "LIKE 'sqlite_%'")
                    .toInt()
                != 8)
            faults << "the store is not whole once opened again";
        if (told.has("started")
            && raw.scalar("SELECT count(*) FROM activity_log WHERE al_op = 'First start'").toInt()
                != 1)
            faults << "the first start's row is gone";
        return faults;
    };
    EXPECT_GT(cutEverywhere(nothing, firstStart, check, m_uncut, root(), { rootPath("databases") }),
              0);
    EXPECT_TRUE(m_uncut.has("started"));
}

// A gate's admissions: on one machine's file, and in a site gate's journal while the server is out
// of reach. An admission whose answer was given (the call returned) is there after the cut; none
// is there twice.
TEST_F(PowerCut, AnAdmissionWhoseAnswerWasGivenIsThere)
{
    const QString storeFile = rootPath("admissions.db");
    const QString journalFile = rootPath("journal.db");
    {
        gate::AdmissionStore made(storeFile.toStdString());
        gate::GateJournal journal(journalFile.toStdString());
    }
    const QString storeSeed = storeFile + ".seed", journalSeed = journalFile + ".seed";
    ASSERT_TRUE(QFile::copy(storeFile, storeSeed) && QFile::copy(journalFile, journalSeed));
    keepSeed();
    const auto admission = [](int i) {
        gate::Admission a;
        a.ticketNo = "KXPQDA" + std::to_string(i) + "20240501103045123C011204";
        a.monumentCode = 1204;
        a.visitorType = "Indian";
        a.day = "2024-05-01";
        a.admittedAt = "2024-05-01 10:30:45.123";
        a.gate = "North";
        a.id = std::string(31, '0') + std::to_string(i);
        return a;
    };

    const auto gates = [&](Told &told) {
        for (const QString &file : { storeFile, journalFile }) {
            for (const char *suffix : { "", "-wal", "-shm" })
                QFile::remove(file + suffix);
        }
        // Put back outside the cut's reach: what the gate found on the disk when it started.
        QFile::copy(storeSeed, storeFile);
        QFile::copy(journalSeed, journalFile);
        try {
            gate::AdmissionStore store(storeFile.toStdString());
            const Settings settings = testSettings();
            const gate::GateCheckin checkin({ settings.aesKey.toStdString(),
                                              settings.aesIv.toStdString(),
                                              settings.qrChecksumSuffix.toStdString() },
                                            &store, nullptr, "North", "2024-05-01");
            for (int i = 1; i <= 3; ++i) {
                JsonDataObj ticket;
                ticket.ticketNo = QString::fromStdString(admission(i).ticketNo);
                ticket.monumentCode = 1204;
                ticket.nationalityCode = "101";
                ticket.saleTime = QDateTime(QDate(2024, 5, 1), QTime(9, 30));
                const gate::GateAnswer answer
                    = checkin.answer(QrCodeGeneratorService::generateQRCode(ticket).toStdString(),
                                     "2024-05-01 10:30:45.123");
                if (answer.admitted() && answer.line.rfind("valid", 0) == 0)
                    told.add(QStringLiteral("admitted %1").arg(i)); // the gate shows "valid: ..."
            }
        } catch (const std::exception &) {
        }
        try {
            gate::GateJournal journal(journalFile.toStdString());
            journal.recordCopies({ admission(10), admission(11) });
            for (int i = 20; i <= 22; ++i) {
                journal.recordWaiting(admission(i));
                told.add(QStringLiteral("waiting %1").arg(i));
            }
        } catch (const std::exception &) {
        }
    };
    const auto check = [&](const Told &told) {
        QStringList faults;
        for (const QString &file : { storeFile, journalFile }) {
            const RawDb raw(file);
            if (raw.scalar("PRAGMA integrity_check").toString() != "ok")
                faults << file + " fails integrity_check";
        }
        const RawDb store(storeFile);
        for (int i = 1; i <= 3; ++i) {
            const int held
                = store
                      .scalar(
                          QStringLiteral("SELECT count(*) FROM admissions WHERE ticket_no = '%1'")
                              .arg(QString::fromStdString(admission(i).ticketNo)))
                      .toInt();
            if (held > 1 || (told.has(QStringLiteral("admitted %1").arg(i)) && held != 1))
                faults << QStringLiteral("admission %1 was answered but the file holds it %2 times")
                              .arg(i)
                              .arg(held);
        }
        const RawDb journal(journalFile);
        for (int i = 20; i <= 22; ++i) {
            const QString no = QString::fromStdString(admission(i).ticketNo);
            const int held
                = journal
                      .scalar(QStringLiteral("SELECT count(*) FROM journal WHERE ticket_no = '%1'")
                                  .arg(no))
                      .toInt();
            if (told.has(QStringLiteral("waiting %1").arg(i)) && held != 1)
                faults << QStringLiteral(
                              "offline admission %1 was answered but the journal holds it %2 times")
                              .arg(i)
                              .arg(held);
        }
        return faults;
    };
    EXPECT_GT(everyCut(gates, check), 0);
    EXPECT_EQ(m_uncut.items.size(), 6) << "three admitted at the gate, three offline";
}

// The VFS itself: a commit that was not synced is lost with the power, one that was is kept,
// and a torn write of the log costs only the commit it belonged to.
TEST_F(PowerCut, TheVfsLosesWhatWasNotSyncedAndKeepsWhatWas)
{
    struct Case
    {
        const char *synchronous;
        power_loss::Mode mode;
        int kept; // of the two rows
    };
    for (const Case &c : { Case { "FULL", power_loss::Mode::DropUnsynced, 2 },
                           Case { "FULL", power_loss::Mode::TearLastSector, 2 },
                           Case { "OFF", power_loss::Mode::DropUnsynced, 0 },
                           Case { "OFF", power_loss::Mode::TearLastSector, 0 } }) {
        SCOPED_TRACE(std::string(c.synchronous) + ", "
                     + power_loss::modeName(c.mode).toStdString());
        const QString file = m_root.filePath("plain.db");
        for (const char *suffix : { "", "-wal", "-shm" })
            QFile::remove(file + suffix);
        RawDb(file, false)
            .exec("PRAGMA journal_mode=WAL; CREATE TABLE t (x); PRAGMA wal_checkpoint(TRUNCATE)");
        sqlite3 *db = nullptr;
        {
            power_loss::Armed armed(0, c.mode);
            ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
            const std::string sql = std::string("PRAGMA synchronous=") + c.synchronous
                + "; INSERT INTO t VALUES (1); INSERT INTO t VALUES (2)";
            ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        }
        // The handle is abandoned: it reads and writes nothing any more.
        EXPECT_NE(sqlite3_exec(db, "INSERT INTO t VALUES (3)", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        const RawDb after(file);
        EXPECT_EQ(after.scalar("PRAGMA integrity_check").toString(), "ok");
        EXPECT_EQ(after.scalar("SELECT count(*) FROM t").toInt(), c.kept);
    }
}

// The harness itself: a scenario that comes to fewer cut points in the runs that are cut than it
// did when they were counted cuts nowhere, and fails rather than pass.
TEST_F(PowerCut, AScenarioThatStopsShortOfTheCutPointsItWasCountedWithFails)
{
    keepSeed();
    const auto logRows = [](Told &) {
        // Three rows (three commits) when counted, one in each run that is cut.
        for (int i = 0; i < (childCut() ? 1 : 3); ++i)
            DatabaseService::instance().insertLogs("", "row", "Test", "Row", "Info", "");
    };
    EXPECT_NONFATAL_FAILURE(everyCut(logRows, [](const Told &) { return QStringList(); }),
                            "the run never came to its cut point");
}

namespace {

// Forwards to the platform's calls and notes each one.
struct RecordedCalls : durable_file::Calls
{
    QStringList calls;
    durable_file::Calls &platform = durable_file::Calls::current();
    RecordedCalls() { durable_file::Calls::install(this); }
    ~RecordedCalls() override { durable_file::Calls::install(nullptr); }
    bool syncFile(const QString &path) override
    {
        calls << "sync " + path;
        return platform.syncFile(path);
    }
    bool rename(const QString &from, const QString &to) override
    {
        calls << "rename " + from + " to " + to;
        return platform.rename(from, to);
    }
    bool syncFolder(const QString &folder) override
    {
        calls << "sync folder " + folder;
        return platform.syncFolder(folder);
    }
};

} // namespace

// A backup and each kind of export reach their final name only once their bytes are on the disk,
// and the folder is synced after the rename, so a power cut cannot leave the name without them.
TEST_F(PowerCut, FilesWrittenOutsideTheStoreAreSyncedThenRenamedThenTheirFolderSynced)
{
    const std::vector<std::pair<const char *, std::function<QString()>>> writers = {
        { "backup",
          [] { return test_support::runTask(DatabaseBackupService().backupDatabaseFile()); } },
        { "csv",
          [] {
              return ExportCsvUtil().exportToCsv("C1", "u", "Date: x", "Sales", { "A" }, { { 1 } });
          } },
        { "xlsx",
          [] {
              return ExportCsvUtil().exportToExcel("C1", "u", "Date: x", "Sales", { "A" },
                                                   { { 1 } });
          } },
        { "pdf",
          [] {
              return ExportCsvUtil().exportToPdf("C1", "u", "Date: x", "Sales", { "A" }, { { 1 } },
                                                 "Sales");
          } },
    };
    for (const auto &[what, write] : writers) {
        SCOPED_TRACE(what);
        RecordedCalls recorded;
        const QString path = write();
        ASSERT_FALSE(path.isEmpty());
        ASSERT_EQ(recorded.calls.size(), 3) << recorded.calls.join('\n').toStdString();
        const QString hidden = recorded.calls[0].mid(5);
        EXPECT_EQ(QFileInfo(hidden).absolutePath(), QFileInfo(path).absolutePath())
            << "renamed within its folder";
        EXPECT_EQ(recorded.calls[1], "rename " + hidden + " to " + path);
        EXPECT_EQ(recorded.calls[2], "sync folder " + QFileInfo(path).absolutePath());
        EXPECT_TRUE(QFileInfo(path).isFile());
        EXPECT_FALSE(QFileInfo::exists(hidden));
    }
}

namespace {

struct QuietSync : SyncScreenContext
{
    void showSnackBar(const QString &, bool, int) override { }
    void openProgress() override { }
    void closeProgress() override { }
    void showSuccessDialog() override { }
};

// An upload run against the reference service, cut at each of its sync points. Each run starts
// from the same store with a service of its own, so what the service holds afterwards is that
// run's and the next clean run's alone.
class PowerCutUpload : public ServiceBackedTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startOwnService({ { "operator01", "Secret@123" } }));
        ServiceBackedTest::SetUp();
        if (childCut()) {
            DatabaseService::instance().close();
            takeOverRunFolder();
            DatabaseService::instance().initializeDatabase();
        }
        Connectivity::install(&m_net);
        store_rows::addUnsentOrders(QLatin1Char('U'), 150, 2, 1, 100.0);
        DatabaseService::instance().close();
        m_seed = QDir(runFolder(m_root)).filePath("seed.db");
        ASSERT_TRUE(QFile::copy(dbFile(), m_seed));
    }
    QString dbFile() const { return QDir(runFolder(m_root)).filePath("databases/mirel_zor.db"); }
    void TearDown() override
    {
        Connectivity::install(nullptr);
        ServiceBackedTest::TearDown();
    }

    // A service of the run's own: started here for a run in this process; for a run to be cut,
    // by the harness, which tells the run where it is.
    void startService(QProcessEnvironment &env)
    {
        ASSERT_NO_FATAL_FAILURE(startOwnService({ { "operator01", "Secret@123" } }));
        env.insert("COUNTER_POWER_CUT_SERVICE", s_service->baseUrl() + " " + s_service->certFile());
    }

    void startFromSeed()
    {
        restoreStore(m_seed, dbFile());
        const QStringList service = qEnvironmentVariable("COUNTER_POWER_CUT_SERVICE").split(' ');
        if (childCut() && service.size() == 2) {
            Settings settings = testSettings();
            settings.serviceBaseUrl = QUrl(service[0]);
            settings.caFile = service[1];
            settings.networkTimeoutSeconds = 10;
            Settings::install(settings);
        } else {
            QProcessEnvironment unused;
            ASSERT_NO_FATAL_FAILURE(startService(unused));
            s_service->installCounterSettings();
        }
        CommonServices::token.clear();
        const SignInOutcome signedIn
            = test_support::runTask(SignInService::loginFromAPI("operator01", "Secret@123"));
        ASSERT_EQ(signedIn.next, SignInOutcome::Next::Home) << signedIn.message.toStdString();
    }

    FakeConnectivity m_net;
    QString m_seed;
    Told m_uncut;
};

} // namespace

TEST_F(PowerCutUpload, ARunCutAtAnySyncLosesNoOrderAndTheNextRunSendsEachOnce)
{
    const auto run = [&](Told &told) {
        QuietSync context;
        for (const auto &[batch, ok] :
             test_support::runTask(SyncService::syncData(context, "CNT01")))
            if (ok)
                told.add("accepted " + batch);
    };
    const auto check = [&](const Told &told) {
        QStringList faults = soundStore(dbFile());
        if (!faults.isEmpty())
            return faults;
        for (const QString &item : told.items) {
            const QString batch = item.mid(9);
            const QString held
                = RawDb(dbFile())
                      .scalar("SELECT group_concat(DISTINCT sm_sync_status) FROM sync_mstr WHERE "
                              "sm_btch_id = '"
                              + batch + "'")
                      .toString();
            if (held != "Success")
                faults << "batch " + batch + " was accepted but is marked " + held;
        }
        // The next run, with the power on, leaves every order at the service once: a new start,
        // an online sign-in, the upload.
        s_service->installCounterSettings();
        CommonServices::token.clear();
        const SignInOutcome signedIn
            = test_support::runTask(SignInService::loginFromAPI("operator01", "Secret@123"));
        if (signedIn.next != SignInOutcome::Next::Home)
            return faults << "the sign-in after the cut fails: " + signedIn.message;
        QuietSync context;
        test_support::runTask(SyncService::syncData(context, "CNT01"));
        DatabaseService::instance().close();
        faults << reliab::uploadFaults(dbFile(), s_service->ordersFile());
        return faults;
    };
    EXPECT_GT(cutEverywhere([this] { startFromSeed(); }, run, check, m_uncut, runFolder(m_root),
                            { QDir(runFolder(m_root)).filePath("databases") },
                            [this](QProcessEnvironment &env) { startService(env); }),
              0);
    EXPECT_EQ(m_uncut.items.size(), 2) << "two batches accepted";
}
