// crash-worker: sells orders, or sells and uploads them, through the program's own code against a
// real store file, until something kills it. The reliability tests kill it with SIGKILL from
// outside at a random moment, or ask it (--die-at-write N) to SIGKILL itself just before the Nth
// write, sync or truncate of any database file, which lands the cut between two I/O steps.
//
//   crash-worker sell ROOT [--die-at-write N] [--seed S]
//   crash-worker sync ROOT BASE_URL CA_FILE [--die-at-write N] [--seed S]
//                                               (bearer token in COUNTER_TOKEN)
// The seed draws the sizes of the sales and of the rounds.
//
// ROOT holds databases/ (created when missing). A seller stores the monument and fees of
// "operator01" when they are missing; an uploader expects the sign-in to have stored them.
// Prints "ready" once the store is open, "sold ORDER_NO" after each committed order and "synced"
// after each upload run.

#include "platform/paths.h"
#include "services/bookingService.h"
#include "services/common_service_dio.h"
#include "services/databaseServices.h"
#include "services/settings.h"
#include "services/syncService.h"
#include "support/runTask.h"
#include "support/testEnv.h"
#include "support/testSystem.h"
#include "testing/fakeConnectivity.h"
#include "testing/fakeDevice.h"

#include <QCoreApplication>
#include <QDir>
#include <QUrl>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sqlite3.h>

namespace {

// --- A pass-through VFS that SIGKILLs the process at a chosen write --------------------------

sqlite3_vfs *g_base = nullptr;
long g_writesLeft = 0; // 0: never
std::mt19937 g_random;

int draw(int from, int to)
{
    return std::uniform_int_distribution<int>(from, to)(g_random);
}

void countWrite()
{
    if (g_writesLeft > 0 && --g_writesLeft == 0)
        test_system::killThisProcess();
}

struct CrashFile
{
    sqlite3_file base;
    sqlite3_file *real;
};

sqlite3_file *real(sqlite3_file *f)
{
    return reinterpret_cast<CrashFile *>(f)->real;
}

int xClose(sqlite3_file *f)
{
    return real(f)->pMethods->xClose(real(f));
}
int xRead(sqlite3_file *f, void *buf, int n, sqlite3_int64 at)
{
    return real(f)->pMethods->xRead(real(f), buf, n, at);
}
int xWrite(sqlite3_file *f, const void *buf, int n, sqlite3_int64 at)
{
    countWrite();
    return real(f)->pMethods->xWrite(real(f), buf, n, at);
}
int xTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    countWrite();
    return real(f)->pMethods->xTruncate(real(f), size);
}
int xSync(sqlite3_file *f, int flags)
{
    countWrite();
    return real(f)->pMethods->xSync(real(f), flags);
}
int xFileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    return real(f)->pMethods->xFileSize(real(f), size);
}
int xLock(sqlite3_file *f, int level)
{
    return real(f)->pMethods->xLock(real(f), level);
}
int xUnlock(sqlite3_file *f, int level)
{
    return real(f)->pMethods->xUnlock(real(f), level);
}
int xCheckReservedLock(sqlite3_file *f, int *out)
{
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
int xFileControl(sqlite3_file *f, int op, void *arg)
{
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int xSectorSize(sqlite3_file *f)
{
    return real(f)->pMethods->xSectorSize(real(f));
}
int xDeviceCharacteristics(sqlite3_file *f)
{
    return real(f)->pMethods->xDeviceCharacteristics(real(f));
}
int xShmMap(sqlite3_file *f, int region, int size, int extend, void volatile **out)
{
    return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
}
int xShmLock(sqlite3_file *f, int offset, int n, int flags)
{
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void xShmBarrier(sqlite3_file *f)
{
    real(f)->pMethods->xShmBarrier(real(f));
}
int xShmUnmap(sqlite3_file *f, int deleteFlag)
{
    return real(f)->pMethods->xShmUnmap(real(f), deleteFlag);
}
int xFetch(sqlite3_file *f, sqlite3_int64 at, int n, void **out)
{
    return real(f)->pMethods->xFetch(real(f), at, n, out);
}
int xUnfetch(sqlite3_file *f, sqlite3_int64 at, void *p)
{
    return real(f)->pMethods->xUnfetch(real(f), at, p);
}

const sqlite3_io_methods kMethods = { 3,
                                      xClose,
                                      xRead,
                                      xWrite,
                                      xTruncate,
                                      xSync,
                                      xFileSize,
                                      xLock,
                                      xUnlock,
                                      xCheckReservedLock,
                                      xFileControl,
                                      xSectorSize,
                                      xDeviceCharacteristics,
                                      xShmMap,
                                      xShmLock,
                                      xShmBarrier,
                                      xShmUnmap,
                                      xFetch,
                                      xUnfetch };

int xOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *outFlags)
{
    auto *file = reinterpret_cast<CrashFile *>(f);
    file->real = reinterpret_cast<sqlite3_file *>(file + 1);
    const int rc = g_base->xOpen(g_base, name, file->real, flags, outFlags);
    file->base.pMethods = rc == SQLITE_OK && file->real->pMethods ? &kMethods : nullptr;
    return rc;
}

sqlite3_vfs g_crashVfs;

void installCrashVfs(long dieAtWrite)
{
    g_base = sqlite3_vfs_find(nullptr);
    if (!g_base || g_base->iVersion < 3) {
        std::fprintf(stderr, "crash-worker: no default VFS of version 3\n");
        std::exit(2);
    }
    g_writesLeft = dieAtWrite;
    g_crashVfs = *g_base; // the base's other operations, its own app data included
    g_crashVfs.szOsFile = int(sizeof(CrashFile)) + g_base->szOsFile;
    g_crashVfs.zName = "crash-worker";
    g_crashVfs.pNext = nullptr;
    g_crashVfs.xOpen = xOpen;
    sqlite3_vfs_register(&g_crashVfs, 1);
}

// --- The work ------------------------------------------------------------------------------------

struct QuietContext : SyncScreenContext
{
    void showSnackBar(const QString &, bool, int) override { }
    void openProgress() override { }
    void closeProgress() override { }
    void showSuccessDialog() override { }
};

void say(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The operator's monument and fees, as a sign-in stores them, when the store has none yet.
void seedMasterDataIfMissing()
{
    DatabaseService &db = DatabaseService::instance();
    if (!db.getMonumentData(QStringLiteral("operator01")).isEmpty())
        return;
    DatabaseService::Transaction transaction(db);
    db.insertMonumentData(QStringLiteral("1204"), QStringLiteral("Old Fort"),
                          QStringLiteral("Monument"), QStringLiteral("operator01"));
    db.insertFeesData(40, 20, QStringLiteral("1204"), QStringLiteral("Indian"), 101, 0.0, 0.0, 5.0,
                      0.0, QStringLiteral("operator01"));
    transaction.commit();
}

// Sells `count` orders (or forever when count < 0) of 1-4 adults and 0-3 children.
void sell(int count)
{
    BookingState booking(QStringLiteral("operator01"));
    booking.fetchMonumentListFromDatabase();
    if (booking.monumentText.isEmpty()) {
        std::fprintf(stderr, "crash-worker: the store has no monument for operator01\n");
        std::exit(2);
    }
    for (int i = 0; count < 0 || i < count; ++i) {
        booking.adultsText = QString::number(draw(1, 4));
        booking.childrenText = QString::number(draw(0, 3));
        const std::optional<CreatedOrder> created = createOrder(booking, QStringLiteral("CNT01"));
        say(created ? "sold " + created->orderNo.toLatin1() : QByteArray("sale failed"));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    auto option = [&](const char *name) {
        long value = 0;
        if (const qsizetype at = args.indexOf(QString::fromLatin1(name));
            at >= 0 && at + 1 < args.size()) {
            value = args.at(at + 1).toLong();
            args.remove(at, 2);
        }
        return value;
    };
    const long dieAtWrite = option("--die-at-write");
    g_random.seed(std::uint32_t(option("--seed")));
    const bool syncMode = args.value(0) == QLatin1String("sync");
    if (!((args.value(0) == QLatin1String("sell") && args.size() == 2)
          || (syncMode && args.size() == 4))) {
        std::fprintf(
            stderr,
            "usage: crash-worker sell ROOT | sync ROOT BASE_URL CA_FILE [--die-at-write N]\n");
        return 2;
    }
    installCrashVfs(dieAtWrite);

    const QDir root(args.at(1));
    Paths::setOverrides({ root.filePath(QStringLiteral("databases")),
                          root.filePath(QStringLiteral("backups")),
                          root.filePath(QStringLiteral("exports")) });
    Settings settings = testSettings();
    FakeConnectivity connected;
    FakeDeviceInfo device;
    FakeLocation location;
    location.fix = LocationFix { 26.9, 75.8 };
    if (syncMode) {
        settings.serviceBaseUrl = QUrl(args.at(2));
        settings.caFile = args.at(3);
        settings.networkTimeoutSeconds = 10;
        Connectivity::install(&connected);
        DeviceInfoSource::install(&device);
        LocationSource::install(&location);
        CommonServices::token = qEnvironmentVariable("COUNTER_TOKEN");
    }
    Settings::install(settings);

    try {
        DatabaseService::instance().initializeDatabase();
        if (!syncMode)
            seedMasterDataIfMissing();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "crash-worker: %s\n", e.what());
        return 1;
    }
    say("ready");

    if (!syncMode) {
        sell(-1);
        return 0;
    }
    // Rounds of sales, each followed by an upload run of everything not yet accepted, until cut.
    for (;;) {
        sell(draw(20, 120));
        QuietContext context;
        QCoro::Task<SyncService::RunResults> run
            = SyncService::syncData(context, QStringLiteral("CNT01"));
        test_support::runTask(std::move(run));
        say("synced");
    }
}
