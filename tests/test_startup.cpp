// The program as an operator's PC runs it, on any system: start-up, its refusals and its lock.

#include "platform/paths.h"
#include "services/databaseServices.h"
#include "services/startup.h"
#include "support/counterProgram.h"

#include <QDir>
#include <QTest>

TEST_F(Counter, FirstStartCreatesTheStoreAndASecondInstanceIsTurnedAway)
{
    auto first = start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return databaseReady(); }, 30000))
        << first->readAllStandardError().data();
    ASSERT_EQ(first->state(), QProcess::Running);

    QString err;
    EXPECT_EQ(runToEnd(&err), startup::AlreadyRunning);
    EXPECT_TRUE(err.contains("already running")) << err.toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);

    RawDb raw(dbFile());
    EXPECT_EQ(
        raw.scalar(
               "SELECT count(*) FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'")
            .toInt(),
        8);
    EXPECT_EQ(raw.scalar("SELECT count(*) FROM activity_log").toInt(), 0);
    stop(*first);

    // After the first has ended, the counter starts again on the same folder: it gets as far as
    // painting its first screen (and then quits, as asked).
    QProcessEnvironment environment
        = test_support::isolatedEnvironment(m_dir.path(), m_dir.filePath("counter.ini"));
    environment.insert("COUNTER_QUIT_AFTER_FIRST_FRAME", "1");
    auto again = test_support::startProgram(COUNTER_EXECUTABLE, {}, m_dir.path(), environment);
    ASSERT_TRUE(again->waitForFinished(60000)) << "still running";
    EXPECT_EQ(again->exitCode(), 0) << again->readAllStandardError().data();
    // (A Windows console's text mode ends the line with CR LF.)
    EXPECT_EQ(again->readAllStandardOutput().replace("\r\n", "\n"), "first frame\n");
}

TEST_F(Counter, BadSettingsStopStartupNamingTheKey)
{
    writeSettings(QByteArray(kSettings).replace("aes_key = AesKeyForTests-32-characters-abc",
                                                "aes_key = short-secret"));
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
    // 8192 bytes of one letter lack the header every SQLite file begins with, so the file is
    // refused although its size would fit two pages of 4096.
    junk.write(QByteArray(8192, 'j'));
    junk.close();

    QString err;
    EXPECT_EQ(runToEnd(&err), startup::DatabaseCannotBeOpened);
    EXPECT_TRUE(err.contains("The database cannot be opened")) << err.toStdString();
    QFile check(dbFile());
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray(8192, 'j'));
    // A file that is refused must not be copied into the backups either.
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("profile/Documents/DatabaseBackups")));
}

TEST_F(Counter, ATruncatedDatabaseStopsStartupAndIsLeftAlone)
{
    // A store of many pages, as the program writes it, then cut short at several lengths.
    Paths::setOverrides(
        { m_dir.filePath("databases"), m_dir.filePath("backups"), m_dir.filePath("exports") });
    Settings::install(testSettings());
    DatabaseService &db = DatabaseService::instance();
    db.initializeDatabase();
    for (int i = 0; i < 400; ++i)
        db.insertLogs("", QString(200, QChar('m')), "HomePage", "Proceed Click", "Proceed Click",
                      "operator01");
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
    // Since 7919 is odd, 256 consecutive values of i yield every byte value once, starting with 13
    // and 252. The 4096 bytes therefore hold each value 16 times, zero bytes included, and are the
    // same on every run.
    QByteArray garbage;
    for (int i = 0; i < 4096; ++i)
        garbage.append(char((i * 7919 + 13) % 256));
    garbage.replace('\n', ' '); // one "line" of binary noise, then a broken section and key
    garbage += "\n[security\naes_key\n=\n";
    writeSettings(garbage);

    QString err;
    EXPECT_EQ(runToEnd(&err), 2);
    EXPECT_TRUE(err.contains("counter.ini")) << err.toStdString();
    // The complaint has to stay a single line even though the file is full of control characters.
    EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
    EXPECT_EQ(contentOf(m_dir.filePath("counter.ini")), garbage);
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("databases")));
}
