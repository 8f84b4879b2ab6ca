/*
 * A test fixture that gives each test a temporary folder with a settings file and runs the counter
 * executable there, either left running for the test to watch and stop, or run to its end. Both
 * ways pass the same folder, settings file and kind of environment, so a second run in one test
 * meets the files the first left there.
 */
#pragma once

// The counter program as an operator's PC runs it: started in a folder of its own, offscreen, with
// its settings file and its profile's folders in that folder.

#include "support/programRun.h"
#include "support/testEnv.h"
#include "support/testSystem.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

inline const char *const kSettings
    = "[service]\nbase_url = https://127.0.0.1:8443/zoroffline/v1/api/\n"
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

    // Replaces the whole file. A failed ASSERT leaves only this function, not the test that called
    // it.
    void writeSettings(const QByteArray &content)
    {
        QFile file(m_dir.filePath("counter.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        // Closing writes out what is still buffered, so the file is complete before the helper
        // gets its name.
        file.close();
        ASSERT_TRUE(test_system::makePrivateToOwner(file.fileName()));
    }

    std::unique_ptr<QProcess> start()
    {
        auto process = test_support::startProgram(
            COUNTER_EXECUTABLE, {}, m_dir.path(),
            test_support::isolatedEnvironment(m_dir.path(), m_dir.filePath("counter.ini")));
        // ASSERT needs a void function, so a failed start is recorded and the process is handed
        // back all the same.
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

// A file that cannot be opened gives the same empty result as an empty file.
inline QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
