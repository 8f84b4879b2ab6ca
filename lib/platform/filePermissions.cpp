#include "platform/filePermissions.h"

#include <QDir>
#include <QFileInfo>

// What is the same on every system, over each system's own checks and changes.
namespace file_permissions {

bool makePrivateDir(const QString &dir)
{
    return !makeOwnPrivateFolder(dir).has_value();
}

bool restrictFolder(const QString &dir)
{
    if (!makePrivateDir(dir))
        return false;
    bool ok = true;
    const QFileInfoList files
        = QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QFileInfo &file : files)
        ok = makePrivateFile(file.absoluteFilePath()) && ok;
    return ok;
}

} // namespace file_permissions
