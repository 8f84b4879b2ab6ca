/*
 * Works out the folders for databases, backups and exports on each call. A non-empty override in
 * g_overrides wins; otherwise a default path is built, and no folder is created here.
 */
#include "platform/paths.h"

#include <QDir>
#include <QStandardPaths>

namespace {
Paths::Overrides g_overrides;

QString documentsOfProfile()
{
    // An unset and an empty variable both read as empty here, and both lead to the home folder.
    QString profile = qEnvironmentVariable("USERPROFILE");
    if (profile.isEmpty())
        profile = QDir::homePath();
    return QDir(profile).filePath(QStringLiteral("Documents"));
}
} // namespace

QString Paths::databasesDir()
{
    if (!g_overrides.databasesDir.isEmpty())
        return g_overrides.databasesDir;
    // Follows the working directory at the time of the call: started in /srv/counter, it gives
    // /srv/counter/databases.
    return QDir::current().filePath(QStringLiteral("databases"));
}

QString Paths::backupDir()
{
    if (!g_overrides.backupDir.isEmpty())
        return g_overrides.backupDir;
    return QDir(documentsOfProfile()).filePath(QStringLiteral("DatabaseBackups"));
}

QString Paths::exportDir()
{
    if (!g_overrides.exportDir.isEmpty())
        return g_overrides.exportDir;
    // Qt returns an empty string when it cannot determine the location.
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = documentsOfProfile();
    return QDir(documents).filePath(QStringLiteral("exports"));
}

void Paths::setOverrides(const Overrides &overrides)
{
    // Replaces all three at once, so passing a default-made Overrides brings every default back.
    g_overrides = overrides;
}
