/*
 * Returns Qt's writable per-user configuration folder for the application, without creating it.
 */
#include "platform/settingsFolder.h"

#include <QStandardPaths>

namespace settings_folder {

QString path()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

} // namespace settings_folder
