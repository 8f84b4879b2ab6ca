#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

// Keeps a second counter off the same data folder. The lock is released when the process ends,
// also when it crashes (a stale lock of a dead process is taken over).
class InstanceLock
{
public:
    explicit InstanceLock(const QString &dataDir);
    // False when another running process holds the folder, or the lock cannot be written;
    // error() then says which, and alreadyRunning() tells the two apart.
    bool tryLock();
    QString error() const { return m_error; }
    bool alreadyRunning() const { return m_alreadyRunning; }

private:
    QString m_dataDir;
    std::unique_ptr<QLockFile> m_lock;
    QString m_error;
    bool m_alreadyRunning = false;
};
