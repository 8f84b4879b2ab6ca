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
    // False when another running process holds the folder; error() then says so.
    bool tryLock();
    QString error() const { return m_error; }

private:
    QString m_dataDir;
    std::unique_ptr<QLockFile> m_lock;
    QString m_error;
};
