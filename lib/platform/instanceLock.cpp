/*
 * Claims the data folder for one running counter. tryLock() first makes the folder private, then
 * asks the platform's take() for the lock and turns its outcome into a bool, an error text and the
 * already-running flag.
 */
#include "platform/instanceLock.h"

#include "platform/filePermissions.h"

#include <QDir>

bool InstanceLock::tryLock()
{
    // Cleared first, so a retry that fails for another reason does not still report a running
    // counter.
    m_alreadyRunning = false;
    // The lock goes only into a folder that is the user's own and private (never through a link).
    if (const auto refusal = file_permissions::makeOwnPrivateFolder(m_dataDir)) {
        m_error = QStringLiteral("Cannot use the data folder %1: %2 %3")
                      .arg(m_dataDir, refusal->path, refusal->reason);
        return false;
    }
    const QString lockFile = QDir(m_dataDir).filePath(QStringLiteral("ticket-counter.lock"));
    // Stays 0 unless take() learns the process number, so the message may say process 0.
    qint64 holder = 0;
    switch (take(lockFile, m_held, holder)) {
    case Outcome::Taken:
        // Only now is the file sure to exist, because take() creates it.
        file_permissions::makePrivateFile(lockFile);
        return true;
    case Outcome::HeldByAnother:
        m_error = QStringLiteral(
                      "The ticket counter is already running on the data folder %1 (process %2).")
                      .arg(m_dataDir)
                      .arg(holder);
        m_alreadyRunning = true;
        return false;
    case Outcome::Failed:
        break;
    }
    m_error = QStringLiteral("Cannot lock the data folder %1").arg(m_dataDir);
    return false;
}
