#include "platform/settingsFolder.h"

#include <QStandardPaths>

namespace settings_folder {

// Qt's configuration location on Windows is the local (not roaming) AppData folder; settings of a
// user belong in %APPDATA%, which Qt names the application's data location there.
QString path()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

} // namespace settings_folder
