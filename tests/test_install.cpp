// The installation: the build's install rules run into a temporary prefix, and the installed
// programs work from there on their own.

#include "support/programRun.h"
#include "support/testEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

QStringList filesUnder(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

} // namespace

TEST(Installation, PutsTheProgramsAndExampleSettingsUnderThePrefixAndTheyRunFromThere)
{
    QTemporaryDir prefix;
    QTemporaryDir work;
    ASSERT_TRUE(prefix.isValid() && work.isValid());
    const QProcessEnvironment plain = QProcessEnvironment::systemEnvironment();

    const test_support::ProgramResult install = test_support::runProgram(
        CMAKE_COMMAND_PATH, { "--install", COUNTER_BUILD_DIR, "--prefix", prefix.path() },
        work.path(), plain);
    if (install.exitCode == -1 && install.err.startsWith("cannot start"))
        GTEST_SKIP() << install.err.toStdString();
    ASSERT_EQ(install.exitCode, 0) << install.out.toStdString() << install.err.toStdString();

    // The four programs, the example settings and the guide; no tests, benchmarks or libraries.
    EXPECT_EQ(filesUnder(prefix.path()),
              QStringList({ "bin/ticket-counter", "bin/ticket-gate", "bin/ticket-verify",
                            "bin/ticketing-service", "share/doc/ticket-counter/README.md",
                            "share/ticket-counter/counter.example.ini" }));

    // The installed counter starts in an empty folder with the shipped example settings and
    // creates its database there.
    const QString settingsFile = work.filePath("counter.ini");
    ASSERT_TRUE(
        QFile::copy(prefix.filePath("share/ticket-counter/counter.example.ini"), settingsFile));
    auto counter
        = test_support::startProgram(prefix.filePath("bin/ticket-counter"), {}, work.path(),
                                     test_support::isolatedEnvironment(work.path(), settingsFile));
    ASSERT_TRUE(counter->waitForStarted()) << counter->errorString().toStdString();
    const QString dbFile = work.filePath("databases/mirel_zor.db");
    EXPECT_TRUE(QTest::qWaitFor([&] { return test_support::counterDatabaseReady(dbFile); }, 30000))
        << counter->readAllStandardError().toStdString();
    EXPECT_EQ(counter->state(), QProcess::Running) << counter->readAllStandardError().toStdString();
    test_support::stopProgram(*counter);

    const auto verifyHelp
        = test_support::runProgram(prefix.filePath("bin/ticket-verify"), { "--help" }, work.path(),
                                   test_support::isolatedEnvironment(work.path(), settingsFile));
    EXPECT_EQ(verifyHelp.exitCode, 0) << verifyHelp.err.toStdString();
    EXPECT_TRUE(verifyHelp.out.startsWith("Usage: ticket-verify")) << verifyHelp.out.toStdString();

    const auto gateHelp
        = test_support::runProgram(prefix.filePath("bin/ticket-gate"), { "--help" }, work.path(),
                                   test_support::isolatedEnvironment(work.path(), settingsFile));
    EXPECT_EQ(gateHelp.exitCode, 0) << gateHelp.err.toStdString();
    EXPECT_TRUE(gateHelp.out.contains("--checkin <FILE|URI>")) << gateHelp.out.toStdString();

    const auto serviceHelp = test_support::runProgram(prefix.filePath("bin/ticketing-service"),
                                                      { "--help" }, work.path(), plain);
    EXPECT_EQ(serviceHelp.exitCode, 0) << serviceHelp.err.toStdString();
    EXPECT_FALSE(serviceHelp.out.isEmpty());
}
