/*
 * Runs a program as a child process whose settings, home, profile and runtime paths point into a
 * test folder, and collects its output and exit code. runProgram() drives a whole run: it starts
 * the process through startProgram(), feeds it the input, waits, and falls back on stopProgram()
 * when the time is up. counterDatabaseReady() stands beside this and tells whether a store has
 * been set up in a given file.
 */
#include "support/programRun.h"

#include "support/testEnv.h"

#include <QDir>
#include <QFileInfo>

namespace test_support {

QProcessEnvironment isolatedEnvironment(const QString &folder, const QString &settingsFile)
{
    const QDir dir(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("COUNTER_CONFIG", settingsFile);
    env.insert("USERPROFILE", dir.filePath("profile"));
    env.insert("HOME", dir.filePath("home"));
    // Without these two, lookups by the XDG convention fall back to folders under HOME, which now
    // lies inside the folder; inherited values would lead back to the real user's files.
    env.remove("XDG_CONFIG_HOME");
    env.remove("XDG_DATA_HOME");
    env.insert("XDG_RUNTIME_DIR", folder);
    return env;
}

std::unique_ptr<QProcess> startProgram(const QString &program, const QStringList &arguments,
                                       const QString &folder,
                                       const QProcessEnvironment &environment)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    process->setWorkingDirectory(folder);
    process->start(program, arguments);
    return process;
}

ProgramResult runProgram(const QString &program, const QStringList &arguments,
                         const QString &folder, const QProcessEnvironment &environment,
                         const QByteArray &input)
{
    auto process = startProgram(program, arguments, folder, environment);
    ProgramResult result;
    if (!process->waitForStarted()) {
        result.err = "cannot start " + program.toUtf8() + ": " + process->errorString().toUtf8();
        return result;
    }
    if (!input.isEmpty())
        process->write(input);
    // Gives the program its end of input once the pending bytes are written. One that reads to the
    // end would otherwise wait until the timeout.
    process->closeWriteChannel();
    if (!process->waitForFinished(30000)) {
        stopProgram(*process);
        result.err = "did not end within 30 s";
        return result;
    }
    result.out = process->readAllStandardOutput();
    result.err = process->readAllStandardError();
    // After a crash exitCode() means nothing, so the -1 from ProgramResult stays.
    if (process->exitStatus() == QProcess::NormalExit)
        result.exitCode = process->exitCode();
    return result;
}

void stopProgram(QProcess &process)
{
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
}

bool counterDatabaseReady(const QString &dbFile)
{
    if (!QFileInfo::exists(dbFile))
        return false;
    // RawDb throws when the file cannot be opened or queried, for instance while it is still being
    // created; that counts as not ready.
    try {
        return RawDb(dbFile).scalar("PRAGMA user_version").toInt() == 1;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace test_support
