#include "platform/durableFile.h"

#include <QFileInfo>

namespace durable_file {
namespace {

    Calls *g_installed = nullptr;

} // namespace

Calls &Calls::current()
{
    return g_installed ? *g_installed : system::calls();
}

void Calls::install(Calls *calls)
{
    g_installed = calls;
}

bool moveIntoPlace(const QString &from, const QString &to, QString *error)
{
    Calls &calls = Calls::current();
    const auto failed = [&](const QString &what) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(what, system::lastErrorText());
        return false;
    };
    if (!calls.syncFile(from))
        return failed(QStringLiteral("cannot write %1 to the disk").arg(from));
    if (!calls.rename(from, to))
        return failed(QStringLiteral("cannot rename %1 to %2").arg(from, to));
    // The file is complete under its name now; only the folder's record of that may still be lost.
    if (!calls.syncFolder(QFileInfo(to).absolutePath()))
        return failed(QStringLiteral("cannot write the folder of %1 to the disk").arg(to));
    return true;
}

} // namespace durable_file
