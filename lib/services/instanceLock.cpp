/*
 * Holds a lock file in the data folder for as long as the object lives. An attempt first makes the
 * folder private, then tries the lock once without waiting, and keeps the reason for a refusal for
 * the caller to ask.
 */
#include "services/instanceLock.h"

#include "services/filePermissions.h"

#include <QDir>

InstanceLock::InstanceLock(const QString &dataDir)
    : m_dataDir(dataDir)
{
}

bool InstanceLock::tryLock()
{
    m_alreadyRunning = false;
    // The lock goes only into a folder that is the user's own and private (never through a link).
    if (const auto refusal = file_permissions::makeOwnPrivateFolder(m_dataDir)) {
        m_error = QStringLiteral("Cannot use the data folder %1: %2 %3")
                      .arg(m_dataDir, refusal->path, refusal->reason);
        return false;
    }
    // Kept in a member because QLockFile gives up its lock when destroyed; a local one would free
    // the folder on return.
    m_lock = std::make_unique<QLockFile>(
        QDir(m_dataDir).filePath(QStringLiteral("ticket-counter.lock")));
    m_lock->setStaleLockTime(0); // only a dead owner makes a lock stale
    if (m_lock->tryLock(0)) {
        file_permissions::makePrivateFile(
            QDir(m_dataDir).filePath(QStringLiteral("ticket-counter.lock")));
        return true;
    }

    switch (m_lock->error()) {
    case QLockFile::LockFailedError: {
        // Stays 0 when the lock's details cannot be read, and the message then names process 0.
        qint64 pid = 0;
        QString host, app;
        m_lock->getLockInfo(&pid, &host, &app);
        m_error = QStringLiteral(
                      "The ticket counter is already running on the data folder %1 (process %2).")
                      .arg(m_dataDir)
                      .arg(pid);
        m_alreadyRunning = true;
        break;
    }
    default:
        m_error = QStringLiteral("Cannot lock the data folder %1").arg(m_dataDir);
        break;
    }
    return false;
}
