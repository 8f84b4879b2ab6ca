/*
 * Implements the lock with QLockFile. take() tries a fresh candidate and hands it to the caller
 * only on success; destroying the held object releases the lock.
 */
#include "platform/instanceLock.h"

#include <QLockFile>

class InstanceLock::Held
{
public:
    explicit Held(const QString &file)
        : lock(file)
    {
        lock.setStaleLockTime(0); // only a dead owner makes a lock stale
    }
    QLockFile lock;
};

// Here, where Held is complete.
InstanceLock::InstanceLock(const QString &dataDir)
    : m_dataDir(dataDir)
{
}

InstanceLock::~InstanceLock() = default;

InstanceLock::Outcome InstanceLock::take(const QString &lockFile, std::unique_ptr<Held> &held,
                                         qint64 &holder)
{
    auto candidate = std::make_unique<Held>(lockFile);
    // A wait of 0 ms makes this one attempt, so start-up does not hang behind a running counter.
    if (candidate->lock.tryLock(0)) {
        held = std::move(candidate);
        return Outcome::Taken;
    }
    // Only LockFailedError means that another process holds the file; a missing permission, for
    // instance, is a failure of its own.
    if (candidate->lock.error() != QLockFile::LockFailedError)
        return Outcome::Failed;
    QString host, app;
    candidate->lock.getLockInfo(&holder, &host, &app);
    return Outcome::HeldByAnother;
}
