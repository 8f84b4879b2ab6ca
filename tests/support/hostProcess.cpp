/*
 * Runs a program with QProcess's interface, either through a local QProcess or, when
 * COUNTER_HOST_RUNNER is set, through a runner reached over TCP. In runner mode start sends one
 * line of JSON, and after it both sides exchange frames of a type byte, a length and a payload.
 * Incoming frames are applied only by receive, which the waits and the output readers call, so the
 * recorded state moves only when one of those runs. Folder, channel mode and environment go out
 * with the start line and must be set before it.
 */
#include "support/hostProcess.h"

#include "support/hostPath.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QtEndian>
#include <cstdio>
#include <utility>

namespace {

constexpr qsizetype kFrameHeader = 5; // type, payload length (big-endian)
constexpr qsizetype kChunk = 64 * 1024;

QString runnerAddress()
{
    return qEnvironmentVariable("COUNTER_HOST_RUNNER");
}

void forward(FILE *stream, const QByteArray &data)
{
    std::fwrite(data.constData(), 1, size_t(data.size()), stream);
    std::fflush(stream);
}

} // namespace

// The mode is fixed here for the object's life: m_local exists only without a runner, and the
// other methods branch on it.
HostProcess::HostProcess()
{
    if (!viaRunner())
        m_local = std::make_unique<QProcess>();
}

HostProcess::~HostProcess()
{
    if (m_local || !m_socket)
        return;
    // The wait gives the kill request time to go out and the runner time to report the end, before
    // abort drops the connection and unsent data.
    if (m_state != QProcess::NotRunning) {
        kill();
        wait(Wait::Finished, 30000);
    }
    m_socket->abort();
}

bool HostProcess::viaRunner()
{
    return !runnerAddress().isEmpty();
}

void HostProcess::setWorkingDirectory(const QString &folder)
{
    if (m_local)
        m_local->setWorkingDirectory(folder);
    m_folder = folder;
}

void HostProcess::setProcessChannelMode(QProcess::ProcessChannelMode mode)
{
    if (m_local)
        m_local->setProcessChannelMode(mode);
    m_mode = mode;
}

void HostProcess::setProcessEnvironment(const QProcessEnvironment &environment)
{
    if (m_local)
        m_local->setProcessEnvironment(environment);
    m_environment = environment;
}

void HostProcess::start(const QString &program, const QStringList &arguments)
{
    if (m_local) {
        m_local->start(program, arguments);
        return;
    }
    if (m_state != QProcess::NotRunning)
        return;
    m_incoming.clear();
    m_stdout.clear();
    m_stderr.clear();
    // Clears what an earlier run left, so one object can start several programs in turn.
    m_started = m_finished = m_finishReported = m_unseenOutput = false;
    m_exitCode = 0;
    m_exitStatus = QProcess::NormalExit;
    m_error = QProcess::UnknownError;
    m_errorString.clear();
    m_pid = 0;
    // Set before connecting, because lost ignores a process that is NotRunning and a failed
    // connection would go unrecorded.
    m_state = QProcess::Starting;

    const QString address = runnerAddress();
    // With "host:9000" the colon is at 4, giving "host" and port 9000. No colon, or nothing before
    // it, counts as unreachable.
    const qsizetype colon = address.lastIndexOf(':');
    m_socket = std::make_unique<QTcpSocket>();
    if (colon > 0)
        m_socket->connectToHost(address.left(colon), address.mid(colon + 1).toUShort());
    if (colon <= 0 || !m_socket->waitForConnected(10000)) {
        lost("cannot reach the host runner at " + address + ": " + m_socket->errorString());
        return;
    }

    QJsonArray hostArguments;
    for (const QString &argument : arguments)
        hostArguments.append(hostArgument(argument));
    // What the test's environment adds, changes and removes; the runner's own is the base.
    QJsonObject additions;
    QJsonArray removals;
    if (m_environment) {
        const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
        // Only differences are sent. If this process has A=1 and B=2 and the test's environment
        // has A=1 and C=3, C is added and B removed. The contains check keeps a variable set to
        // empty apart from an absent one.
        for (const QString &name : m_environment->keys())
            if (!own.contains(name) || own.value(name) != m_environment->value(name))
                additions.insert(name, hostPath(m_environment->value(name)));
        for (const QString &name : own.keys())
            if (!m_environment->contains(name))
                removals.append(name);
    }
    const QJsonObject header {
        { "program", hostPath(program) },
        { "arguments", hostArguments },
        { "workingDirectory", m_folder.isEmpty() ? QString() : hostPath(m_folder) },
        { "environment", additions },
        { "unset", removals },
        { "channels", m_mode == QProcess::MergedChannels ? "merged" : "separate" },
    };
    // Compact JSON holds no raw line break, so the newline marks where the header ends and the
    // frames begin.
    m_socket->write(QJsonDocument(header).toJson(QJsonDocument::Compact) + '\n');
    m_socket->flush();
}

// Frames are also sent while the state is Starting, so input can be written before the runner
// confirms the start; once the process has ended they are dropped.
void HostProcess::send(char type, const QByteArray &payload)
{
    if (!m_socket || m_state == QProcess::NotRunning)
        return;
    char head[kFrameHeader] = { type };
    qToBigEndian<quint32>(quint32(payload.size()), head + 1);
    m_socket->write(head, kFrameHeader);
    m_socket->write(payload);
    m_socket->flush();
}

// Applies each complete frame and keeps a partial one for the next call. An 'o' frame with 3 bytes
// of payload takes 8 bytes: the type, the length 0 0 0 3, and the payload.
void HostProcess::receive()
{
    m_incoming += m_socket->readAll();
    qsizetype at = 0;
    while (m_incoming.size() - at >= kFrameHeader) {
        const char type = m_incoming[at];
        const qsizetype size = qFromBigEndian<quint32>(m_incoming.constData() + at + 1);
        if (m_incoming.size() - at - kFrameHeader < size)
            break;
        const QByteArray payload = m_incoming.mid(at + kFrameHeader, size);
        at += kFrameHeader + size;
        const bool forwardOut
            = m_mode == QProcess::ForwardedChannels || m_mode == QProcess::ForwardedOutputChannel;
        const bool forwardErr
            = m_mode == QProcess::ForwardedChannels || m_mode == QProcess::ForwardedErrorChannel;
        switch (type) {
        case 's':
            m_state = QProcess::Running;
            m_started = true;
            m_pid = payload.toLongLong();
            break;
        case 'e':
            m_state = QProcess::NotRunning;
            m_error = QProcess::FailedToStart;
            m_errorString = QString::fromUtf8(payload);
            break;
        case 'o':
            if (forwardOut) {
                forward(stdout, payload);
            } else {
                m_stdout += payload;
                // Set for standard output only, so error output does not satisfy waitForReadyRead.
                m_unseenOutput = true;
            }
            break;
        case 'r':
            if (forwardErr)
                forward(stderr, payload);
            else
                m_stderr += payload;
            break;
        case 'f':
            // Four bytes of big-endian exit code, then a crash flag: 0 0 0 2 0 is a normal exit
            // with code 2. A shorter payload is ignored.
            if (payload.size() < 5)
                break;
            m_exitCode = qFromBigEndian<qint32>(payload.constData());
            m_exitStatus = payload[4] ? QProcess::CrashExit : QProcess::NormalExit;
            if (m_exitStatus == QProcess::CrashExit) {
                m_error = QProcess::Crashed;
                m_errorString = QStringLiteral("Process crashed");
            }
            m_state = QProcess::NotRunning;
            m_finished = true;
            break;
        // An unknown type is skipped whole, as its length is already counted in `at`.
        default:
            break;
        }
    }
    m_incoming.remove(0, at);
}

// Losing the runner counts as a crash if the program had started and as a failed start if not, so
// a wait ends instead of hanging. An end already recorded is left as it is.
void HostProcess::lost(const QString &why)
{
    if (m_state == QProcess::NotRunning)
        return;
    if (m_started) {
        m_exitStatus = QProcess::CrashExit;
        m_error = QProcess::Crashed;
        m_finished = true;
    } else {
        m_error = QProcess::FailedToStart;
    }
    m_errorString = why;
    m_state = QProcess::NotRunning;
}

bool HostProcess::wait(Wait what, int msecs)
{
    const auto done = [&] {
        switch (what) {
        case Wait::Started:
            return m_state != QProcess::Starting;
        case Wait::ReadyRead:
            // The end of the process also ends this wait, since no more output will come.
            return m_unseenOutput || m_state == QProcess::NotRunning;
        case Wait::Finished:
            return m_state == QProcess::NotRunning;
        }
        return true;
    };
    const QDeadlineTimer deadline(msecs);
    // Frames may already sit in the socket's buffer, and waitForReadyRead reports only new data.
    if (m_socket)
        receive();
    while (!done()) {
        if (m_socket->state() != QAbstractSocket::ConnectedState) {
            lost("the host runner closed the connection");
            break;
        }
        // False means a timeout or a closed connection. Bytes that came with the close are read
        // first, so a final 'f' frame still counts; only a connection that is still up has timed
        // out.
        if (!m_socket->waitForReadyRead(int(deadline.remainingTime()))) {
            receive();
            if (m_socket->state() == QAbstractSocket::ConnectedState && !done())
                return false; // timed out
        }
        receive();
    }
    // The result is what happened, not that the wait ended: a failed start ends the wait for
    // Started but returns false.
    switch (what) {
    case Wait::Started:
        return m_started;
    case Wait::ReadyRead:
        // Cleared as it is reported, so the next wait needs newer output.
        return std::exchange(m_unseenOutput, false);
    case Wait::Finished:
        return m_finished;
    }
    return false;
}

bool HostProcess::waitForStarted(int msecs)
{
    if (m_local)
        return m_local->waitForStarted(msecs);
    if (m_state == QProcess::Starting)
        wait(Wait::Started, msecs);
    return m_started;
}

bool HostProcess::waitForReadyRead(int msecs)
{
    if (m_local)
        return m_local->waitForReadyRead(msecs);
    // Output that came in before the process ended is still reported once.
    if (m_state == QProcess::NotRunning && !m_unseenOutput)
        return false;
    return wait(Wait::ReadyRead, msecs);
}

bool HostProcess::waitForFinished(int msecs)
{
    if (m_local)
        return m_local->waitForFinished(msecs);
    // The end may have come in with the start or with output during another wait; it is
    // reported once.
    if (m_state != QProcess::NotRunning)
        wait(Wait::Finished, msecs);
    // m_finished is tested first, so a wait that timed out does not use up the single report.
    return m_finished && !std::exchange(m_finishReported, true);
}

qint64 HostProcess::write(const QByteArray &data)
{
    if (m_local)
        return m_local->write(data);
    if (m_state == QProcess::NotRunning)
        return -1;
    // Splits large input into frames: 150000 bytes go as 65536, 65536 and 18928.
    for (qsizetype at = 0; at < data.size(); at += kChunk)
        send('i', data.mid(at, kChunk));
    return data.size();
}

void HostProcess::closeWriteChannel()
{
    if (m_local)
        m_local->closeWriteChannel();
    else
        send('c');
}

QByteArray HostProcess::readAllStandardOutput()
{
    if (m_local)
        return m_local->readAllStandardOutput();
    // Takes in frames that have arrived without waiting for more, so the result may be empty while
    // the process runs.
    if (m_socket)
        receive();
    m_unseenOutput = false;
    return std::exchange(m_stdout, {});
}

QByteArray HostProcess::readAllStandardError()
{
    if (m_local)
        return m_local->readAllStandardError();
    if (m_socket)
        receive();
    return std::exchange(m_stderr, {});
}

void HostProcess::terminate()
{
    if (m_local)
        m_local->terminate();
    else
        send('t');
}

// Only sends the request; the state changes when a later wait or read receives the runner's 'f'
// frame.
void HostProcess::kill()
{
    if (m_local)
        m_local->kill();
    else
        send('k');
}

// With a runner this is the last state received. A loop that polls it without waiting or reading
// output would not see the end.
QProcess::ProcessState HostProcess::state() const
{
    return m_local ? m_local->state() : m_state;
}

int HostProcess::exitCode() const
{
    return m_local ? m_local->exitCode() : m_exitCode;
}

QProcess::ExitStatus HostProcess::exitStatus() const
{
    return m_local ? m_local->exitStatus() : m_exitStatus;
}

QProcess::ProcessError HostProcess::error() const
{
    return m_local ? m_local->error() : m_error;
}

QString HostProcess::errorString() const
{
    if (m_local)
        return m_local->errorString();
    return m_errorString.isEmpty() ? QStringLiteral("Unknown error") : m_errorString;
}

// With a runner this is the number from its 's' frame, and 0 before the start and after the end.
qint64 HostProcess::processId() const
{
    if (m_local)
        return m_local->processId();
    return m_state == QProcess::Running ? m_pid : 0;
}
