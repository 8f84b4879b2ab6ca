// The program as an operator's PC runs it: started in a folder, offscreen.

#include "services/databaseServices.h"
#include "services/paths.h"
#include "services/startup.h"
#include "support/programRun.h"
#include "support/testEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *const kSettings = "[service]\nbase_url = https://127.0.0.1:8443/zoroffline/v1/api/\n"
                              "[security]\nchecksum_key = ChecksumKey16Chr\n"
                              "aes_key = AesKeyForTests-32-characters-abc\naes_iv = InitVector16Char\n"
                              "qr_checksum_suffix = qr-suffix-for-tests\n";

class Counter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        writeSettings(kSettings);
    }

    void writeSettings(const QByteArray &content)
    {
        QFile file(m_dir.filePath("counter.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    std::unique_ptr<QProcess> start()
    {
        auto process = test_support::startProgram(
                COUNTER_EXECUTABLE, {}, m_dir.path(),
                test_support::isolatedEnvironment(m_dir.path(), m_dir.filePath("counter.ini")));
        EXPECT_TRUE(process->waitForStarted());
        return process;
    }

    // Runs to its end; returns the exit code, stderr in `err`.
    int runToEnd(QString *err)
    {
        const test_support::ProgramResult result = test_support::runProgram(
                COUNTER_EXECUTABLE, {}, m_dir.path(),
                test_support::isolatedEnvironment(m_dir.path(), m_dir.filePath("counter.ini")));
        *err = QString::fromUtf8(result.err);
        return result.exitCode;
    }

    QString dbFile() const { return m_dir.filePath("databases/mirel_zor.db"); }

    bool databaseReady() const { return test_support::counterDatabaseReady(dbFile()); }

    static void stop(QProcess &process) { test_support::stopProgram(process); }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(Counter, FirstStartCreatesTheStoreAndASecondInstanceIsTurnedAway)
{
    auto first = start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return databaseReady(); }, 30000)) << first->readAllStandardError().data();
    ASSERT_EQ(first->state(), QProcess::Running);

    QString err;
    EXPECT_EQ(runToEnd(&err), startup::AlreadyRunning);
    EXPECT_TRUE(err.contains("already running")) << err.toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);

    RawDb raw(dbFile());
    EXPECT_EQ(raw.scalar("SELECT count(*) FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'").toInt(), 8);
    EXPECT_EQ(raw.scalar("SELECT count(*) FROM activity_log").toInt(), 0);
    stop(*first);

    // After the first has ended, the counter starts again on the same folder: it gets as far as
    // painting its first screen (and then quits, as asked).
    QProcessEnvironment environment = test_support::isolatedEnvironment(m_dir.path(), m_dir.filePath("counter.ini"));
    environment.insert("COUNTER_QUIT_AFTER_FIRST_FRAME", "1");
    auto again = test_support::startProgram(COUNTER_EXECUTABLE, {}, m_dir.path(), environment);
    ASSERT_TRUE(again->waitForFinished(60000)) << "still running";
    EXPECT_EQ(again->exitCode(), 0) << again->readAllStandardError().data();
    EXPECT_EQ(again->readAllStandardOutput(), "first frame\n");
}

TEST_F(Counter, BadSettingsStopStartupNamingTheKey)
{
    writeSettings(QByteArray(kSettings).replace("aes_key = AesKeyForTests-32-characters-abc", "aes_key = short-secret"));
    QString err;
    EXPECT_NE(runToEnd(&err), 0);
    EXPECT_TRUE(err.contains("security/aes_key")) << err.toStdString();
    EXPECT_TRUE(err.contains(m_dir.filePath("counter.ini"))) << err.toStdString();
    EXPECT_FALSE(err.contains("short-secret"));
    EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("databases")));

    QFile::remove(m_dir.filePath("counter.ini"));
    EXPECT_NE(runToEnd(&err), 0);
    EXPECT_TRUE(err.contains("does not exist")) << err.toStdString();
}

TEST_F(Counter, ADatabaseThatCannotBeOpenedStopsStartupAndIsLeftAlone)
{
    QDir().mkpath(m_dir.filePath("databases"));
    QFile junk(dbFile());
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(8192, 'j'));
    junk.close();

    QString err;
    EXPECT_EQ(runToEnd(&err), startup::DatabaseCannotBeOpened);
    EXPECT_TRUE(err.contains("The database cannot be opened")) << err.toStdString();
    QFile check(dbFile());
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray(8192, 'j'));
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("profile/Documents/DatabaseBackups")));
}

namespace {
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

TEST_F(Counter, ATruncatedDatabaseStopsStartupAndIsLeftAlone)
{
    // A store of many pages, as the program writes it, then cut short at several lengths.
    Paths::setOverrides({ m_dir.filePath("databases"), m_dir.filePath("backups"), m_dir.filePath("exports") });
    Settings::install(testSettings());
    DatabaseService &db = DatabaseService::instance();
    db.initializeDatabase();
    for (int i = 0; i < 400; ++i)
        db.insertLogs("", QString(200, QChar('m')), "HomePage", "Proceed Click", "Proceed Click", "operator01");
    db.close(); // the last connection folds the write-ahead log into the file
    Paths::setOverrides({});
    const QByteArray whole = contentOf(dbFile());
    ASSERT_GT(whole.size(), 40 * 4096);
    ASSERT_FALSE(QFileInfo::exists(dbFile() + "-wal"));

    for (const qsizetype length : { whole.size() / 2, qsizetype(4096 + 100), qsizetype(60) }) {
        SCOPED_TRACE(length);
        QFile file(dbFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(whole.left(length));
        file.close();

        QString err;
        EXPECT_EQ(runToEnd(&err), 1);
        EXPECT_TRUE(err.contains("The database cannot be opened")) << err.toStdString();
        EXPECT_EQ(contentOf(dbFile()), whole.left(length));
    }
}

TEST_F(Counter, SettingsThatAreGarbageStopStartupAndAreLeftAlone)
{
    QByteArray garbage;
    for (int i = 0; i < 4096; ++i)
        garbage.append(char((i * 7919 + 13) % 256));
    garbage.replace('\n', ' '); // one "line" of binary noise, then a broken section and key
    garbage += "\n[security\naes_key\n=\n";
    writeSettings(garbage);

    QString err;
    EXPECT_EQ(runToEnd(&err), 2);
    EXPECT_TRUE(err.contains("counter.ini")) << err.toStdString();
    EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
    EXPECT_EQ(contentOf(m_dir.filePath("counter.ini")), garbage);
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("databases")));
}

namespace {
int modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}
} // namespace

TEST_F(Counter, ItsFilesAreItsOwnersOnlyAndAnOpenSettingsFileIsReported)
{
    // Left by an older version: folders and files anyone could read.
    const QString backups = m_dir.filePath("profile/Documents/DatabaseBackups");
    QDir().mkpath(backups);
    QFile old(backups + "/mirel_zor backup_2024-04-30_10-00-00.db");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    ::chmod(QFile::encodeName(backups).constData(), 0755);
    ::chmod(QFile::encodeName(old.fileName()).constData(), 0644);
    ::chmod(QFile::encodeName(m_dir.filePath("counter.ini")).constData(), 0644);

    auto counter = start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return databaseReady(); }, 30000)) << counter->readAllStandardError().data();
    EXPECT_EQ(counter->state(), QProcess::Running) << "an open settings file does not stop start-up";

    // Start-up makes the folders private, then writes the settings warning: once it is logged the
    // modes are settled (a slow, sanitized start-up is still at it when the database appears).
    const auto warningsLogged = [this] {
        return RawDb(dbFile())
                .scalar("SELECT count(*) FROM activity_log WHERE al_module = 'Startup' AND al_type = 'Warning' "
                        "AND al_msg LIKE '%can be read by other users%'")
                .toInt();
    };
    (void)QTest::qWaitFor([&] { return warningsLogged() > 0; }, 30000); // the count is checked below
    const QString data = m_dir.filePath("databases");
    EXPECT_EQ(modeOf(data), 0700);
    for (const QString &file : { dbFile(), dbFile() + "-wal", dbFile() + "-shm", data + "/ticket-counter.lock" })
        EXPECT_EQ(modeOf(file), 0600) << file.toStdString();
    EXPECT_EQ(modeOf(backups), 0700);
    EXPECT_EQ(modeOf(old.fileName()), 0600);
    stop(*counter);

    const QString err = QString::fromUtf8(counter->readAllStandardError());
    EXPECT_TRUE(err.contains("counter.ini can be read by other users")) << err.toStdString();
    RawDb raw(dbFile());
    EXPECT_EQ(raw.scalar("SELECT count(*) FROM activity_log WHERE al_module = 'Startup' AND al_type = 'Warning' "
                         "AND al_msg LIKE '%can be read by other users%'")
                      .toInt(),
              1);
}

TEST_F(Counter, AStoreThatCannotBeWrittenIsRefusedWithAnExitCodeOfItsOwn)
{
    // As root every file can be written; the counter then runs as an ordinary user.
    QString program = COUNTER_EXECUTABLE;
    QStringList arguments;
    const bool root = ::geteuid() == 0;
    if (root) {
        program = "setpriv";
        arguments = { "--reuid=65534", "--regid=65534", "--clear-groups", COUNTER_EXECUTABLE };
    }
    auto own = [&](const QString &path) {
        if (root) {
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0) << path.toStdString();
        }
    };
    auto run = [&](QString *err) {
        const test_support::ProgramResult result = test_support::runProgram(
                program, arguments, m_dir.path(),
                test_support::isolatedEnvironment(m_dir.path(), m_dir.filePath("counter.ini")));
        *err = QString::fromUtf8(result.err);
        return result.exitCode;
    };
    const QString data = m_dir.filePath("databases");
    own(m_dir.path());
    own(m_dir.filePath("counter.ini"));

    // A data folder that cannot be written (and so cannot take the lock either).
    ASSERT_TRUE(QDir().mkpath(data));
    own(data);
    ::chmod(QFile::encodeName(data).constData(), 0500);
    QString err;
    EXPECT_EQ(run(&err), startup::DataFolderNotWritable) << err.toStdString();
    EXPECT_TRUE(err.contains("The data folder " + data + " cannot be written")) << err.toStdString();

    // A database file that cannot be written, in a folder that can.
    ::chmod(QFile::encodeName(data).constData(), 0700);
    {
        RawDb fresh(dbFile(), false);
        fresh.exec("PRAGMA user_version = 0");
    }
    own(dbFile());
    ::chmod(QFile::encodeName(dbFile()).constData(), 0400);
    EXPECT_EQ(run(&err), startup::DatabaseReadOnly) << err.toStdString();
    EXPECT_TRUE(err.contains("The database file " + dbFile() + " cannot be written")) << err.toStdString();
    EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
}
