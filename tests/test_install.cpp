// The installation: the build's install rules run into a temporary prefix, and the installed
// programs work from there on their own.

#include "support/programRun.h"
#include "support/testEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

namespace {

// Runs the build's install step into a temporary prefix and checks the result from the outside,
// first as a list of files and then by running what was installed. The helper turns a folder tree
// into a sorted list of relative paths, so two trees, or a tree and a literal list, compare with
// plain equality. The test goes from the file list to the links in the guides, the manual pages
// and finally the programs. Later steps read the prefix that the install filled, so a failed
// install ends the test at once. A second temporary folder serves as working directory and holds
// the settings and database, which keeps the prefix as installed.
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
    // Only a run whose error text begins with "cannot start" skips the test; any other nonzero
    // exit, -1 included, reaches the assertion below and fails.
    if (install.exitCode == -1 && install.err.startsWith("cannot start"))
        GTEST_SKIP() << install.err.toStdString();
    ASSERT_EQ(install.exitCode, 0) << install.out.toStdString() << install.err.toStdString();

    // The four programs and their manual pages, the menu entries and icons of the two windows, the
    // service's systemd unit, the example settings, the guide with its changelog and copyright, and
    // the repository's docs/ (the guides and their pictures) as they stand; no tests, benchmarks or
    // libraries.
    const QString docs = "share/doc/ticket-counter/docs/";
    QStringList installed = filesUnder(prefix.path());
    QStringList installedDocs;
    // Cutting the prefix turns "share/doc/ticket-counter/docs/a.md" into "a.md", the form
    // filesUnder gives for the source folder. The list stays sorted, because the part removed is
    // the same for each entry.
    for (const QString &file : installed) {
        if (file.startsWith(docs))
            installedDocs << file.mid(docs.size());
    }
    // remove_if keeps the remaining paths in their order, which the comparison with the sorted
    // list below relies on.
    installed.erase(std::remove_if(installed.begin(), installed.end(),
                                   [&](const QString &file) { return file.startsWith(docs); }),
                    installed.end());
    // Equality fails on an extra file as well as a missing one. A new entry must go in at its
    // sorted place, where capitals come before small letters: "README.md" precedes "changelog.gz".
    EXPECT_EQ(
        installed,
        QStringList(
            { "bin/ticket-counter", "bin/ticket-gate", "bin/ticket-verify", "bin/ticketing-service",
              "lib/systemd/system/ticketing-service.service",
              "share/applications/ticket-counter.desktop", "share/applications/ticket-gate.desktop",
              "share/doc/ticket-counter/CONTRIBUTING.md", "share/doc/ticket-counter/README.md",
              "share/doc/ticket-counter/changelog.gz", "share/doc/ticket-counter/copyright",
              "share/icons/hicolor/scalable/apps/ticket-counter.svg",
              "share/icons/hicolor/scalable/apps/ticket-gate.svg",
              "share/man/man1/ticket-counter.1.gz", "share/man/man1/ticket-gate.1.gz",
              "share/man/man1/ticket-verify.1.gz", "share/man/man1/ticketing-service.1.gz",
              "share/ticket-counter/counter.example.ini" }));
    // The expected names are read from the source tree at run time, so a new guide needs no edit
    // here. Names are compared, not contents.
    EXPECT_EQ(installedDocs, filesUnder(QStringLiteral(COUNTER_SOURCE_DIR "/docs")));

    // Every picture and guide the installed guides link is installed with them.
    QDirIterator guides(prefix.filePath("share/doc/ticket-counter"), { "*.md" }, QDir::Files,
                        QDirIterator::Subdirectories);
    int links = 0;
    while (guides.hasNext()) {
        const QString guide = guides.next();
        QFile file(guide);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << guide.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        // Captures the target without its anchor: "](guide.md#setup)" gives "guide.md". A bare
        // "](#setup)" does not match, since at least one character must precede the "#". Pictures
        // match too, as they share the "](" form.
        static const QRegularExpression link(R"(\]\(([^)\s#]+)(#[^)\s]*)?\))");
        for (auto match = link.globalMatch(text); match.hasNext();) {
            const QString target = match.next().captured(1);
            if (target.contains("://") || target.startsWith("mailto:"))
                continue;
            ++links;
            // A relative target is resolved from the folder of the guide that holds it, not from
            // the prefix.
            EXPECT_TRUE(QFileInfo::exists(QFileInfo(guide).dir().filePath(target)))
                << QDir(prefix.path()).relativeFilePath(guide).toStdString() << " links "
                << target.toStdString() << ", which is not installed";
        }
    }
    // With no link found, the loop above would pass without having checked anything.
    EXPECT_GT(links, 0);

    // Each manual page is gzipped roff that names its program and, for the programs with options,
    // holds them as their --help gives them.
    const struct
    {
        const char *program;
        // Text searched for in the unzipped page. Roff writes a literal hyphen as "\-", so
        // "--checkin" appears there as "\-\-checkin".
        const char *option;
    } pages[] = { { "ticket-counter", "COUNTER_CONFIG" },
                  { "ticket-gate", "\\-\\-checkin" },
                  { "ticket-verify", "\\-\\-checkin" },
                  { "ticketing-service", "\\-\\-orders\\-db" } };
    for (const auto &page : pages) {
        // With -c the text goes to standard output and the installed file stays as it is; a page
        // that is not gzipped makes gzip exit with an error.
        const test_support::ProgramResult unzipped = test_support::runProgram(
            "gzip",
            { "-dc", prefix.filePath(QStringLiteral("share/man/man1/%1.1.gz").arg(page.program)) },
            work.path(), plain);
        ASSERT_EQ(unzipped.exitCode, 0) << page.program << ": " << unzipped.err.toStdString();
        EXPECT_TRUE(unzipped.out.contains(".TH " + QByteArray(page.program).toUpper() + " "))
            << page.program;
        EXPECT_TRUE(unzipped.out.contains(page.option)) << page.program << " lacks " << page.option;
    }

    // The installed counter starts in an empty folder with the shipped example settings and
    // creates its database there.
    const QString settingsFile = work.filePath("counter.ini");
    // QFile::copy refuses to overwrite, so this needs a working folder without a counter.ini.
    ASSERT_TRUE(
        QFile::copy(prefix.filePath("share/ticket-counter/counter.example.ini"), settingsFile));
    auto counter
        = test_support::startProgram(prefix.filePath("bin/ticket-counter"), {}, work.path(),
                                     test_support::isolatedEnvironment(work.path(), settingsFile));
    ASSERT_TRUE(counter->waitForStarted()) << counter->errorString().toStdString();
    const QString dbFile = work.filePath("databases/mirel_zor.db");
    // Returns as soon as the database is ready; the 30 seconds are just the upper limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return test_support::counterDatabaseReady(dbFile); }, 30000))
        << counter->readAllStandardError().toStdString();
    // A program that created its database and then exited would pass the wait above, so its state
    // is checked separately.
    EXPECT_EQ(counter->state(), QProcess::Running) << counter->readAllStandardError().toStdString();
    // Stopped before the other programs run in the same folder and before that folder is deleted
    // at the end of the test.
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
