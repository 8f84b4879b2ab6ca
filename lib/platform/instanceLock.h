#pragma once

#include <QString>
#include <memory>

// Keeps a second counter off the same data folder. The lock is released when the process ends,
// also when it crashes (a stale lock of a dead process is taken over).
class InstanceLock
{
public:
    explicit InstanceLock(const QString &dataDir);
    ~InstanceLock();
    // False when another running process holds the folder, or the lock cannot be written;
    // error() then says which, and alreadyRunning() tells the two apart.
    bool tryLock();
    QString error() const { return m_error; }
    bool alreadyRunning() const { return m_alreadyRunning; }

private:
    // The system's lock on the lock file, held for as long as it lives (instanceLock_posix.cpp,
    // instanceLock_windows.cpp).
    class Held;
    enum class Outcome { Taken, HeldByAnother, Failed };
    // On HeldByAnother, `holder` is the process that holds the lock (0 when it cannot be told).
    static Outcome take(const QString &lockFile, std::unique_ptr<Held> &held, qint64 &holder);

    QString m_dataDir;
    std::unique_ptr<Held> m_held;
    QString m_error;
    bool m_alreadyRunning = false;
};
