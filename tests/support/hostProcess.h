#pragma once

// A program of the host system (Linux) started by a test: the reference service, python3,
// poppler's and zbar's tools, PostgreSQL's. Under Wine a Windows test can exec such a program but
// cannot wait for it nor talk to it through pipes, so with COUNTER_HOST_RUNNER=127.0.0.1:PORT
// set the program is run by tests/support/host-runner and spoken to over TCP; without it this is
// a QProcess. The calls are QProcess's, with blocking waits only.
//
// Through the runner the program's arguments, working directory and environment values that are
// absolute Windows paths (also after the '=' of --option=PATH) are given as the host's paths, and
// the environment is the runner's with what setProcessEnvironment() adds, changes or removes
// relative to this process's own.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QTcpSocket;

class HostProcess
{
public:
    HostProcess();
    // Kills a program still running and waits for it, as QProcess does.
    ~HostProcess();
    HostProcess(const HostProcess &) = delete;
    HostProcess &operator=(const HostProcess &) = delete;

    // Whether programs are run through the host runner (COUNTER_HOST_RUNNER is set).
    static bool viaRunner();

    void setWorkingDirectory(const QString &folder);
    void setProcessChannelMode(QProcess::ProcessChannelMode mode);
    void setProcessEnvironment(const QProcessEnvironment &environment);

    void start(const QString &program, const QStringList &arguments);
    // As QProcess's, except that what came in during another call counts: a start or an end
    // seen along with other frames, output not read yet.
    bool waitForStarted(int msecs = 30000);
    bool waitForReadyRead(int msecs = 30000);
    // True once for an end (not for a program that failed to start).
    bool waitForFinished(int msecs = 30000);

    qint64 write(const QByteArray &data);
    void closeWriteChannel();
    QByteArray readAllStandardOutput();
    QByteArray readAllStandardError();
    QByteArray readAll() { return readAllStandardOutput(); }

    void terminate();
    void kill();

    QProcess::ProcessState state() const;
    int exitCode() const;
    QProcess::ExitStatus exitStatus() const;
    QProcess::ProcessError error() const;
    QString errorString() const;
    qint64 processId() const;

private:
    enum class Wait { Started, ReadyRead, Finished };
    bool wait(Wait what, int msecs);
    void send(char type, const QByteArray &payload = {});
    void receive();
    void lost(const QString &why);

    std::unique_ptr<QProcess> m_local;

    std::unique_ptr<QTcpSocket> m_socket;
    QString m_folder;
    QProcess::ProcessChannelMode m_mode = QProcess::SeparateChannels;
    std::optional<QProcessEnvironment> m_environment;
    QProcess::ProcessState m_state = QProcess::NotRunning;
    QProcess::ProcessError m_error = QProcess::UnknownError;
    QString m_errorString;
    QProcess::ExitStatus m_exitStatus = QProcess::NormalExit;
    int m_exitCode = 0;
    qint64 m_pid = 0;
    QByteArray m_incoming, m_stdout, m_stderr;
    bool m_started = false, m_finished = false, m_finishReported = false;
    bool m_unseenOutput = false;
};
