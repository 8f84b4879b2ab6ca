#pragma once

// Runs one of the programs as an operator's PC does: started in a folder of its own, offscreen,
// with its settings named by COUNTER_CONFIG and the home, profile and runtime folders inside
// that folder, so nothing outside it is read or written.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

namespace test_support {

// The environment for a program run in `folder` with the settings file `settingsFile`.
QProcessEnvironment isolatedEnvironment(const QString &folder, const QString &settingsFile);

// Being started (the caller waits for it) with `folder` as working folder.
std::unique_ptr<QProcess> startProgram(const QString &program, const QStringList &arguments,
                                       const QString &folder,
                                       const QProcessEnvironment &environment);

struct ProgramResult
{
    int exitCode = -1; // -1: crashed or did not end within 30 s
    QByteArray out;
    QByteArray err;
};
// Runs to its end, writing `input` to its standard input first.
ProgramResult runProgram(const QString &program, const QStringList &arguments,
                         const QString &folder, const QProcessEnvironment &environment,
                         const QByteArray &input = {});

// Asks the program to end, then kills it if it does not within 10 s.
void stopProgram(QProcess &process);

// The counter's database file in `folder` exists and carries its schema.
bool counterDatabaseReady(const QString &dbFile);

} // namespace test_support
