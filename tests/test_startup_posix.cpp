// The program's files on a POSIX system: their modes, and folders and files of other users or
// symbolic links in their place.

#include "services/startup.h"
#include "support/counterProgram.h"

#include <QDir>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As root every file can be written and root can stand for another user of the machine: the
// counter then runs as the ordinary user 65534, the operator, in `folder`.
class CounterOfAUser : public Counter
{
protected:
    static bool runsAsRoot() { return ::geteuid() == 0; }
    static void ownedByOperator(const QString &path)
    {
        if (runsAsRoot()) {
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0)
                << path.toStdString();
        }
    }
    // The sanitizers' options as the operator can follow them: each suppression file they name
    // (in the checkout, which may be private to whoever cloned it) copied into the test's own
    // folder, readable by all.
    QProcessEnvironment readableByTheOperator(QProcessEnvironment env) const
    {
        for (const char *name : { "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS" }) {
            QStringList options = env.value(name).split(':', Qt::SkipEmptyParts);
            for (QString &option : options) {
                if (!option.startsWith("suppressions="))
                    continue;
                const QString from = option.mid(int(std::strlen("suppressions=")));
                const QString to = m_dir.filePath(QStringLiteral("%1-%2").arg(
                    QString::fromLatin1(name).toLower(), QFileInfo(from).fileName()));
                QFile::remove(to);
                if (QFile::copy(from, to))
                    ::chmod(QFile::encodeName(to).constData(), 0644);
                option = "suppressions=" + to;
            }
            if (env.contains(name))
                env.insert(name, options.join(':'));
        }
        return env;
    }

    // Runs the counter to its end in `folder`, as the operator or as the user running the tests;
    // returns the exit code, stderr in `err`.
    int runIn(const QString &folder, QString *err, bool asOperator = true)
    {
        QString program = COUNTER_EXECUTABLE;
        QStringList arguments;
        QProcessEnvironment env
            = test_support::isolatedEnvironment(folder, m_dir.filePath("counter.ini"));
        if (asOperator && runsAsRoot()) {
            program = "setpriv";
            arguments = { "--reuid=65534", "--regid=65534", "--clear-groups", COUNTER_EXECUTABLE };
            env = readableByTheOperator(env);
        }
        const test_support::ProgramResult result
            = test_support::runProgram(program, arguments, folder, env);
        *err = QString::fromUtf8(result.err);
        return result.exitCode;
    }
};

int modeOf(const QString &path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace

TEST_F(CounterOfAUser, ItsFilesAreItsOwnersOnlyAndAnOpenSettingsFileIsReported)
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return databaseReady(); }, 30000))
        << counter->readAllStandardError().data();
    EXPECT_EQ(counter->state(), QProcess::Running)
        << "an open settings file does not stop start-up";

    // Start-up makes the folders private, then writes the settings warning: once it is logged the
    // modes are settled (a slow, sanitized start-up is still at it when the database appears).
    const auto warningsLogged = [this] {
        return RawDb(dbFile())
            .scalar("SELECT count(*) FROM activity_log WHERE al_module = 'Startup' AND al_type = "
                    "'Warning' "
                    "AND al_msg LIKE '%can be read by other users%'")
            .toInt();
    };
    (void)QTest::qWaitFor([&] { return warningsLogged() > 0; },
                          30000); // the count is checked below
    const QString data = m_dir.filePath("databases");
    EXPECT_EQ(modeOf(data), 0700);
    for (const QString &file :
         { dbFile(), dbFile() + "-wal", dbFile() + "-shm", data + "/ticket-counter.lock" })
        EXPECT_EQ(modeOf(file), 0600) << file.toStdString();
    EXPECT_EQ(modeOf(backups), 0700);
    EXPECT_EQ(modeOf(old.fileName()), 0600);
    stop(*counter);

    const QString err = QString::fromUtf8(counter->readAllStandardError());
    EXPECT_TRUE(err.contains("counter.ini can be read by other users")) << err.toStdString();
    RawDb raw(dbFile());
    EXPECT_EQ(raw.scalar("SELECT count(*) FROM activity_log WHERE al_module = 'Startup' AND "
                         "al_type = 'Warning' "
                         "AND al_msg LIKE '%can be read by other users%'")
                  .toInt(),
              1);
}

TEST_F(CounterOfAUser, ASettingsOrCaFileThatOthersCanChangeIsReportedAndTheCounterStarts)
{
    // Whoever can change these can point the counter at a service of their own. The settings
    // file is not readable by the group: only the check for changes can see it. The CA file may be
    // read by anyone (it is a public certificate); as root it belongs to another user, who may
    // change it, else anyone may write it.
    const QString ini = m_dir.filePath("counter.ini");
    const QString ca = m_dir.filePath("ca.pem");
    QFile certificate(ca);
    ASSERT_TRUE(certificate.open(QIODevice::WriteOnly));
    certificate.write("-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n");
    certificate.close();
    writeSettings(
        QByteArray(kSettings).replace("[security]", "ca_file = " + ca.toUtf8() + "\n[security]"));
    ::chmod(QFile::encodeName(ini).constData(), 0620);
    const int caMode = runsAsRoot() ? 0644 : 0646;
    ::chmod(QFile::encodeName(ca).constData(), caMode);
    ownedByOperator(ca);

    auto counter = start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return databaseReady(); }, 30000))
        << counter->readAllStandardError().data();
    const auto warnings = [this](const char *words) {
        return RawDb(dbFile())
            .scalar(QStringLiteral("SELECT count(*) FROM activity_log WHERE al_module = 'Startup' "
                                   "AND al_type = 'Warning' AND al_msg LIKE '%%1%'")
                        .arg(words))
            .toInt();
    };
    (void)QTest::qWaitFor([&] { return warnings("can be changed by other users") >= 2; }, 30000);
    EXPECT_EQ(counter->state(), QProcess::Running)
        << "reported, and the counter starts all the same";
    stop(*counter);

    const QString err = QString::fromUtf8(counter->readAllStandardError());
    EXPECT_TRUE(err.contains("The settings file " + ini + " can be changed by other users"))
        << err.toStdString();
    EXPECT_TRUE(
        err.contains("The CA file " + ca + " (service/ca_file) can be changed by other users"))
        << err.toStdString();
    EXPECT_FALSE(err.contains("can be read by other users")) << err.toStdString();
    EXPECT_EQ(warnings("can be changed by other users"), 2);
    EXPECT_EQ(warnings("can be read by other users"), 0);
    EXPECT_EQ(modeOf(ini), 0620) << "the settings are the administrator's to change";
    EXPECT_EQ(modeOf(ca), caMode);
}

TEST_F(CounterOfAUser, AStoreThatCannotBeWrittenIsRefusedWithAnExitCodeOfItsOwn)
{
    const QString data = m_dir.filePath("databases");
    ownedByOperator(m_dir.path());
    ownedByOperator(m_dir.filePath("counter.ini"));

    // A data folder that cannot be written (and so cannot take the lock either).
    ASSERT_TRUE(QDir().mkpath(data));
    ownedByOperator(data);
    ::chmod(QFile::encodeName(data).constData(), 0500);
    QString err;
    EXPECT_EQ(runIn(m_dir.path(), &err), startup::DataFolderNotWritable) << err.toStdString();
    EXPECT_TRUE(err.contains("The data folder " + data + " cannot be written"))
        << err.toStdString();

    // A database file that cannot be written, in a folder that can.
    ::chmod(QFile::encodeName(data).constData(), 0700);
    {
        RawDb fresh(dbFile(), false);
        fresh.exec("PRAGMA user_version = 0");
    }
    ownedByOperator(dbFile());
    ::chmod(QFile::encodeName(dbFile()).constData(), 0400);
    EXPECT_EQ(runIn(m_dir.path(), &err), startup::DatabaseReadOnly) << err.toStdString();
    EXPECT_TRUE(err.contains("The database file " + dbFile() + " cannot be written"))
        << err.toStdString();
    EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
}

TEST_F(CounterOfAUser, AFolderOrFileThatIsNotItsOwnStopsStartupAndIsLeftAlone)
{
    // Another user of the machine: root, while the counter runs as the operator 65534.
    const bool anotherUser = runsAsRoot();
    ownedByOperator(m_dir.path());
    ownedByOperator(m_dir.filePath("counter.ini"));
    enum Owner { Operator, Other };
    const auto folder = [&](const QString &path, int mode, Owner owner) {
        ASSERT_TRUE(QDir().mkpath(path));
        ::chmod(QFile::encodeName(path).constData(), mode);
        if (owner == Operator)
            ownedByOperator(path);
    };
    const auto file = [&](const QString &path, int mode, Owner owner) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        ::chmod(QFile::encodeName(path).constData(), mode);
        if (owner == Operator)
            ownedByOperator(path);
    };
    const auto link = [](const QString &target, const QString &path) {
        ASSERT_TRUE(QFile::link(target, path));
    };
    const auto sizeOf = [](const QString &path) { return QFileInfo(path).size(); };
    const auto entries = [](const QString &path) {
        return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                    | QDir::NoDotAndDotDot);
    };

    struct Case
    {
        const char *what;
        bool needsAnotherUser;
        // Lays out the working folder `w`; returns the path the refusal must name and its words.
        std::function<std::pair<QString, QString>(const QString &w)> arrange;
        // What must be as it was afterwards.
        std::function<void(const QString &w)> leftAlone;
        bool counterRunByRoot = false; // then the operator 65534 is the other user
    };
    const std::vector<Case> cases = {
        { "a data folder another user made first, open to all, with logs ready to be read", true,
          [&](const QString &w) {
              folder(w + "/databases", 0777, Other);
              file(w + "/databases/mirel_zor.db-wal", 0666, Other);
              file(w + "/databases/mirel_zor.db-shm", 0666, Other);
              return std::pair { w + "/databases", QString("belongs to another user") };
          },
          [&](const QString &w) {
              EXPECT_EQ(sizeOf(w + "/databases/mirel_zor.db-wal"), 0);
              EXPECT_FALSE(QFileInfo::exists(w + "/databases/mirel_zor.db"));
              EXPECT_EQ(modeOf(w + "/databases"), 0777);
          } },
        { "another user's log in its own data folder", true,
          [&](const QString &w) {
              folder(w + "/databases", 0700, Operator);
              file(w + "/databases/mirel_zor.db-wal", 0666, Other);
              return std::pair { w + "/databases/mirel_zor.db-wal",
                                 QString("belongs to another user") };
          },
          [&](const QString &w) {
              EXPECT_EQ(sizeOf(w + "/databases/mirel_zor.db-wal"), 0);
              EXPECT_EQ(modeOf(w + "/databases/mirel_zor.db-wal"), 0666);
              EXPECT_FALSE(QFileInfo::exists(w + "/databases/ticket-counter.lock"));
          } },
        { "a database file that is a link to a file elsewhere", false,
          [&](const QString &w) {
              folder(w + "/elsewhere", 0755, Operator);
              file(w + "/elsewhere/store.db", 0644, Operator);
              folder(w + "/databases", 0700, Operator);
              link(w + "/elsewhere/store.db", w + "/databases/mirel_zor.db");
              return std::pair { w + "/databases/mirel_zor.db", QString("is a symbolic link") };
          },
          [&](const QString &w) {
              EXPECT_EQ(modeOf(w + "/elsewhere/store.db"), 0644);
              EXPECT_EQ(sizeOf(w + "/elsewhere/store.db"), 0);
              EXPECT_EQ(entries(w + "/elsewhere"), QStringList { "store.db" });
          } },
        { "an operator's data folder, open to all, and the counter run by root", true,
          [&](const QString &w) {
              folder(w + "/databases", 0777, Operator);
              file(w + "/databases/mirel_zor.db-wal", 0666, Operator);
              return std::pair { w + "/databases", QString("belongs to another user") };
          },
          [&](const QString &w) {
              EXPECT_EQ(modeOf(w + "/databases"), 0777)
                  << "root could have changed it, and did not";
              EXPECT_EQ(sizeOf(w + "/databases/mirel_zor.db-wal"), 0);
              EXPECT_FALSE(QFileInfo::exists(w + "/databases/mirel_zor.db"));
          },
          true },
        { "a data folder that is a link to a folder elsewhere", false,
          [&](const QString &w) {
              folder(w + "/elsewhere", 0755, Operator);
              link(w + "/elsewhere", w + "/databases");
              return std::pair { w + "/databases", QString("is a symbolic link") };
          },
          [&](const QString &w) {
              EXPECT_EQ(modeOf(w + "/elsewhere"), 0755);
              EXPECT_EQ(entries(w + "/elsewhere"), QStringList());
          } },
        { "a backup folder that is a link to a folder elsewhere", false,
          [&](const QString &w) {
              folder(w + "/elsewhere", 0755, Operator);
              folder(w + "/profile/Documents", 0755, Operator);
              link(w + "/elsewhere", w + "/profile/Documents/DatabaseBackups");
              return std::pair { w + "/profile/Documents/DatabaseBackups",
                                 QString("is a symbolic link") };
          },
          [&](const QString &w) {
              EXPECT_EQ(modeOf(w + "/elsewhere"), 0755);
              EXPECT_EQ(entries(w + "/elsewhere"), QStringList());
              EXPECT_FALSE(QFileInfo::exists(w + "/databases/mirel_zor.db"));
          } },
    };
    int run = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsAnotherUser && !anotherUser) {
            std::fprintf(stderr, "skipped, needs root to stand for another user: %s\n", c.what);
            continue;
        }
        const QString working = m_dir.filePath(QString::number(++run));
        folder(working, 0700, c.counterRunByRoot ? Other : Operator); // the counter user's own
        const auto [named, refusal] = c.arrange(working);
        QString err;
        const int status = runIn(working, &err, /*asOperator=*/!c.counterRunByRoot);
        EXPECT_EQ(status, startup::DataFolderNotWritable) << err.toStdString();
        EXPECT_TRUE(err.contains(" cannot be kept private: " + named + " " + refusal))
            << err.toStdString();
        EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
        c.leftAlone(working);
    }
}

#if defined(__linux__)
TEST_F(CounterOfAUser, ItsMemoryStaysOutOfCoreFilesAndOtherProcesses)
{
    // The counter at its sign-in screen holds the service's keys in clear. As the operator 65534
    // (when the tests run as root), so that the owner of its /proc entries tells: a process that
    // may not be dumped has them owned by root, one that may by its own user.
    ownedByOperator(m_dir.path());
    ownedByOperator(m_dir.filePath("counter.ini"));
    QString program = COUNTER_EXECUTABLE;
    QStringList arguments;
    if (runsAsRoot()) {
        program = "setpriv";
        arguments = { "--reuid=65534", "--regid=65534", "--clear-groups", COUNTER_EXECUTABLE };
    }
    auto counter
        = test_support::startProgram(program, arguments, m_dir.path(),
                                     readableByTheOperator(test_support::isolatedEnvironment(
                                         m_dir.path(), m_dir.filePath("counter.ini"))));
    ASSERT_TRUE(counter->waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return databaseReady(); }, 30000))
        << counter->readAllStandardError().data();
    const QString status = QStringLiteral("/proc/%1/status").arg(counter->processId());
    const QByteArray lines = contentOf(status);
    const uid_t user = runsAsRoot() ? 65534 : ::geteuid();
    EXPECT_TRUE(lines.contains("\nUid:\t" + QByteArray::number(user) + "\t"))
        << "the counter runs as " << user << ":\n"
        << lines.data();
    struct stat entry
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(status).constData(), &entry), 0);
    EXPECT_EQ(entry.st_uid, 0u) << "the counter can be dumped";
    stop(*counter);

    // The same check on a process that may be dumped, of the same user, tells the other owner
    // (once it has taken that user and started its program).
    const QString sleeper = runsAsRoot() ? QStringLiteral("setpriv") : QStringLiteral("sleep");
    const QStringList sleeperArguments = runsAsRoot()
        ? arguments.mid(0, arguments.size() - 1) + QStringList { "sleep", "30" }
        : QStringList { "30" };
    auto control = test_support::startProgram(sleeper, sleeperArguments, m_dir.path(),
                                              QProcessEnvironment::systemEnvironment());
    ASSERT_TRUE(control->waitForStarted());
    const QByteArray controlStatus
        = QFile::encodeName(QStringLiteral("/proc/%1/status").arg(control->processId()));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return ::stat(controlStatus.constData(), &entry) == 0 && entry.st_uid == user; },
        10000))
        << "owned by " << entry.st_uid;
    control->kill();
    control->waitForFinished();
}
#endif

// Without a window system to reach, the counter ends at once with one line of its own and a status
// of its own, not Qt's lines and abort: with no display named, through the platform's default or
// xcb, and with a display named where none answers. It stops before it touches its data folder.
TEST_F(Counter, WithoutADisplayItEndsWithOneLineAndAStatusOfItsOwn)
{
    struct Case
    {
        const char *platform; // QT_QPA_PLATFORM, "" for the platform's default
        const char *display; // DISPLAY, "" for none
        const char *says;
    };
    const Case cases[] = {
        { "", "", "neither DISPLAY nor WAYLAND_DISPLAY is set" },
        { "xcb", "", "neither DISPLAY nor WAYLAND_DISPLAY is set" },
        { "xcb", ":4711",
          "the window system cannot be reached (QT_QPA_PLATFORM=xcb, DISPLAY=:4711)" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("QT_QPA_PLATFORM=") + c.platform + " DISPLAY=" + c.display);
        QProcessEnvironment environment
            = test_support::isolatedEnvironment(m_dir.path(), m_dir.filePath("counter.ini"));
        for (const char *name :
             { "QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE" })
            environment.remove(name);
        if (*c.platform)
            environment.insert("QT_QPA_PLATFORM", c.platform);
        if (*c.display)
            environment.insert("DISPLAY", c.display);

        const test_support::ProgramResult result
            = test_support::runProgram(COUNTER_EXECUTABLE, {}, m_dir.path(), environment);
        const QString err = QString::fromUtf8(result.err);
        EXPECT_EQ(result.exitCode, startup::NoDisplay) << err.toStdString();
        EXPECT_TRUE(err.startsWith("ticket-counter: needs a display, and ")) << err.toStdString();
        EXPECT_TRUE(err.contains(c.says)) << err.toStdString();
        EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
        EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
        EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("databases")));
    }
}
