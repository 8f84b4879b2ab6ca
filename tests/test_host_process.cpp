// Host programs run by HostProcess directly (QProcess) and through tests/support/host-runner,
// with the same expectations: the Windows tests under Wine take the second way.

#include "support/hostPath.h"
#include "support/hostProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace {

enum class Way { Direct, Runner };

// Under Wine a runner cannot be started from here: the one the run was given is used, and direct
// starts (of Windows programs) do not apply.
bool onWindows()
{
    return QSysInfo::productType() == QLatin1String("windows");
}

// The runner for the whole run, on a free port.
class Runner : public ::testing::Environment
{
public:
    static QString address() { return s_address; }

    void SetUp() override
    {
        s_given = qgetenv("COUNTER_HOST_RUNNER");
        if (onWindows()) {
            s_address = QString::fromLocal8Bit(s_given);
            return;
        }
        // Present in the runner's environment, so that a removal has something to remove.
        qputenv("HOST_PROCESS_PRESET", "present");
        m_process.emplace();
        m_process->start("/usr/bin/python3", { HOST_RUNNER, "--exit-with-stdin" });
        QByteArray line;
        while (!line.contains('\n') && m_process->waitForReadyRead(30000))
            line += m_process->readAllStandardOutput();
        const QByteArray prefix = "listening on ";
        ASSERT_TRUE(line.startsWith(prefix)) << line.toStdString();
        s_address = QString::fromLatin1(line.mid(prefix.size()).trimmed());
    }

    void TearDown() override
    {
        if (s_given.isEmpty())
            qunsetenv("COUNTER_HOST_RUNNER");
        else
            qputenv("COUNTER_HOST_RUNNER", s_given);
        if (!m_process)
            return;
        m_process->closeWriteChannel();
        EXPECT_TRUE(m_process->waitForFinished(30000)) << "the runner ends with its input";
        EXPECT_EQ(m_process->exitCode(), 0);
        m_process.reset();
    }

private:
    std::optional<QProcess> m_process;
    static inline QString s_address;
    static inline QByteArray s_given;
};

[[maybe_unused]] const auto *const runner = ::testing::AddGlobalTestEnvironment(new Runner);

class HostProcessTest : public ::testing::TestWithParam<Way>
{
protected:
    void SetUp() override
    {
        if (GetParam() == Way::Direct) {
            if (onWindows())
                GTEST_SKIP() << "host programs are not started directly on Windows";
            qunsetenv("COUNTER_HOST_RUNNER");
        } else {
            if (Runner::address().isEmpty())
                GTEST_SKIP() << "no host runner (COUNTER_HOST_RUNNER)";
            qputenv("COUNTER_HOST_RUNNER", Runner::address().toLatin1());
        }
        ASSERT_EQ(HostProcess::viaRunner(), GetParam() == Way::Runner);
    }
};

TEST_P(HostProcessTest, ExitCodesAndCrashes)
{
    struct Case
    {
        QStringList command;
        int exitCode;
        QProcess::ExitStatus status;
    };
    const Case cases[] = {
        { { "true" }, 0, QProcess::NormalExit },
        { { "sh", "-c", "exit 3" }, 3, QProcess::NormalExit },
        // A signal is a crash, and the exit code is the signal's number, as QProcess gives it.
        { { "sh", "-c", "kill -KILL $$" }, 9, QProcess::CrashExit },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command.join(' ').toStdString());
        HostProcess p;
        p.start(c.command.first(), c.command.mid(1));
        ASSERT_TRUE(p.waitForStarted());
        ASSERT_TRUE(p.waitForFinished());
        EXPECT_EQ(p.state(), QProcess::NotRunning);
        EXPECT_EQ(p.exitStatus(), c.status);
        EXPECT_EQ(p.exitCode(), c.exitCode);
        EXPECT_FALSE(p.waitForFinished()) << "already finished";
    }
}

TEST_P(HostProcessTest, StdinComesBackOnStdoutToTheEnd)
{
    // More than the pipes and sockets hold, written before the program reads any of it.
    QByteArray input;
    for (int i = 0; input.size() < 3 * 1024 * 1024; ++i)
        input += QByteArray::number(i) + '\0' + '\n';
    HostProcess cat;
    cat.start("cat", {});
    EXPECT_EQ(cat.write(input), input.size());
    cat.closeWriteChannel();
    QByteArray output;
    while (cat.waitForReadyRead())
        output += cat.readAllStandardOutput();
    EXPECT_EQ(cat.state(), QProcess::NotRunning) << "cat ends at the end of its input";
    output += cat.readAllStandardOutput();
    EXPECT_EQ(cat.exitCode(), 0);
    EXPECT_EQ(output.size(), input.size());
    EXPECT_TRUE(output == input);
}

TEST_P(HostProcessTest, StandardErrorSeparateMergedOrForwarded)
{
    struct Case
    {
        QProcess::ProcessChannelMode mode;
        QByteArray out, err, forwarded;
    };
    const Case cases[] = {
        { QProcess::SeparateChannels, "out\nout\n", "err\n", "" },
        { QProcess::MergedChannels, "out\nerr\nout\n", "", "" },
        { QProcess::ForwardedErrorChannel, "out\nout\n", "", "err\n" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.mode));
        HostProcess p;
        p.setProcessChannelMode(c.mode);
        ::testing::internal::CaptureStderr();
        p.start("sh", { "-c", "echo out; echo err >&2; echo out" });
        const bool finished = p.waitForFinished();
        const std::string forwarded = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(finished);
        EXPECT_EQ(p.readAllStandardOutput(), c.out);
        if (c.mode != QProcess::MergedChannels) { // (QProcess warns)
            EXPECT_EQ(p.readAllStandardError(), c.err);
        }
        EXPECT_EQ(forwarded, c.forwarded.toStdString());
    }
}

TEST_P(HostProcessTest, RunsInTheFolderWithTheEnvironmentAndPathsGiven)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char *name : { "here.txt", "arg.txt", "option.txt", "env.txt" }) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(name) + '\n');
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOST_PROCESS_FILE", dir.filePath("env.txt"));
    env.remove("HOST_PROCESS_PRESET");
    HostProcess p;
    p.setWorkingDirectory(dir.path());
    p.setProcessEnvironment(env);
    // Paths in both spellings a Windows test has; on Linux they are the host's already.
    p.start("sh",
            { "-c",
              "cat here.txt \"$1\" \"${2#--file=}\" \"$HOST_PROCESS_FILE\" && "
              "echo \"${HOST_PROCESS_PRESET-removed}\"",
              "sh", QDir::toNativeSeparators(dir.filePath("arg.txt")),
              "--file=" + dir.filePath("option.txt") });
    ASSERT_TRUE(p.waitForFinished());
    EXPECT_EQ(p.readAllStandardError(), "");
    EXPECT_EQ(p.readAllStandardOutput(), "here.txt\narg.txt\noption.txt\nenv.txt\nremoved\n");
    EXPECT_EQ(p.exitCode(), 0);
}

TEST_P(HostProcessTest, TerminateEndsALongRunningProgram)
{
    HostProcess p;
    p.start("sleep", { "3600" });
    ASSERT_TRUE(p.waitForStarted());
    EXPECT_EQ(p.state(), QProcess::Running);
    EXPECT_GT(p.processId(), 0);
    p.terminate();
    ASSERT_TRUE(p.waitForFinished());
    EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(p.exitCode(), 15) << "SIGTERM";
    EXPECT_EQ(p.processId(), 0);
}

TEST_P(HostProcessTest, AProgramThatDoesNotExistFailsToStart)
{
    HostProcess p;
    p.start("/nonexistent/host-process-program", { "x" });
    EXPECT_FALSE(p.waitForStarted());
    EXPECT_EQ(p.state(), QProcess::NotRunning);
    EXPECT_EQ(p.error(), QProcess::FailedToStart);
    EXPECT_FALSE(p.errorString().isEmpty());
    EXPECT_FALSE(p.waitForFinished());
}

INSTANTIATE_TEST_SUITE_P(BothWays, HostProcessTest, ::testing::Values(Way::Direct, Way::Runner),
                         [](const auto &info) {
                             return info.param == Way::Direct ? "Direct" : "Runner";
                         });

// A test that dies leaves its connection to the runner dropped: the program must go with it, and
// a program that ignores SIGTERM too. The program holds a connection to this test, which closes
// when the program is gone.
TEST(HostRunner, ADroppedClientTakesItsProgramWithIt)
{
    const QString address = Runner::address();
    if (address.isEmpty())
        GTEST_SKIP() << "no host runner (COUNTER_HOST_RUNNER)";
    for (const bool ignoresTerm : { false, true }) {
        SCOPED_TRACE(ignoresTerm ? "ignores SIGTERM" : "ends at SIGTERM");
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        QTcpSocket client;
        const qsizetype colon = address.lastIndexOf(':');
        client.connectToHost(address.left(colon), address.mid(colon + 1).toUShort());
        ASSERT_TRUE(client.waitForConnected());
        const QJsonObject header {
            { "program", "/usr/bin/python3" },
            { "arguments",
              QJsonArray { "-c",
                           "import signal, socket, sys, time\n"
                           "if sys.argv[2] == '1': signal.signal(signal.SIGTERM, signal.SIG_IGN)\n"
                           "s = socket.create_connection(('127.0.0.1', int(sys.argv[1])))\n"
                           "time.sleep(3600)\n",
                           QString::number(server.serverPort()), ignoresTerm ? "1" : "0" } },
        };
        client.write(QJsonDocument(header).toJson(QJsonDocument::Compact) + '\n');
        ASSERT_TRUE(client.waitForReadyRead());
        EXPECT_EQ(client.peek(1), "s") << "started";
        ASSERT_TRUE(server.waitForNewConnection(30000));
        QTcpSocket *program = server.nextPendingConnection();
        client.abort();
        EXPECT_TRUE(program->waitForDisconnected(30000)) << "the program outlived its client";
    }
}

// A service writes its log while the test is busy with its requests and reads none of it: the
// runner holds the output, so the service goes on (a pipe would be full after 64 KiB).
TEST(HostRunner, UnreadOutputDoesNotHoldTheProgramUp)
{
    if (Runner::address().isEmpty())
        GTEST_SKIP() << "no host runner (COUNTER_HOST_RUNNER)";
    qputenv("COUNTER_HOST_RUNNER", Runner::address().toLatin1());
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    HostProcess p;
    p.start("/usr/bin/python3",
            { "-c",
              "import socket, sys\n"
              "sys.stderr.buffer.write(b'x' * (32 << 20)); sys.stderr.flush()\n"
              "socket.create_connection(('127.0.0.1', int(sys.argv[1]))).close()\n",
              QString::number(server.serverPort()) });
    EXPECT_TRUE(server.waitForNewConnection(60000)) << "held up by its unread output";
    ASSERT_TRUE(p.waitForFinished());
    EXPECT_EQ(p.readAllStandardError().size(), 32 << 20);
    EXPECT_EQ(p.exitCode(), 0);
}

} // namespace

TEST(HostArgument, AbsoluteWindowsPathsAndOptionValuesAreMapped)
{
    const auto map
        = [](const QString &path) { return "/host/" + QString(path).mid(3).replace('\\', '/'); };
    const std::pair<QString, QString> cases[] = {
        { "C:/users/t/service.ini", "/host/users/t/service.ini" },
        { "c:\\users\\t\\a b.ini", "/host/users/t/a b.ini" },
        { "--pwfile=C:/t/pw", "--pwfile=/host/t/pw" },
        { "-D", "-D" },
        { "-k C:/t", "-k C:/t" }, // within a longer text: the call site maps its path
        { "name=C:/t", "name=C:/t" }, // not an option
        { "C:", "C:" },
        { "C:relative", "C:relative" },
        { "/usr/bin/python3", "/usr/bin/python3" },
        { "postgresql://u@127.0.0.1:5432/db", "postgresql://u@127.0.0.1:5432/db" },
        { "", "" },
    };
    for (const auto &[argument, expected] : cases)
        EXPECT_EQ(hostArgument(argument, map), expected) << argument.toStdString();
}
