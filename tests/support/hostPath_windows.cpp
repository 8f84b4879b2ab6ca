#include "support/hostPath.h"

#include <QDir>
#include <string>
#include <windows.h>

namespace {

// Wine's kernel32 export, absent on a real Windows; the name it gives (UTF-8, as Unix file
// names are here) is on the process heap.
using UnixFileName = char *(*)(const WCHAR *);

UnixFileName wineUnixFileName()
{
    static const UnixFileName function = [] {
        const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        const FARPROC found = kernel ? GetProcAddress(kernel, "wine_get_unix_file_name") : nullptr;
        return reinterpret_cast<UnixFileName>(reinterpret_cast<void (*)()>(found));
    }();
    return function;
}

QString unixName(UnixFileName function, const QString &path)
{
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    char *name = function(native.c_str());
    if (!name)
        return {};
    const QString result = QString::fromUtf8(name);
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

} // namespace

QString hostPath(const QString &path)
{
    const UnixFileName function = wineUnixFileName();
    if (!function || !isWindowsAbsolutePath(path))
        return path;
    // Wine names a missing file in a folder that exists, not one whose folder is missing too (a
    // server's data folder before initdb): the nearest folder that exists, then the rest as it is.
    QString head = QDir::fromNativeSeparators(path);
    QString tail;
    while (true) {
        const QString name = unixName(function, head);
        if (!name.isEmpty())
            return tail.isEmpty() ? name : name + '/' + tail;
        const qsizetype slash = head.lastIndexOf('/');
        if (slash <= 2)
            return path;
        tail = tail.isEmpty() ? head.mid(slash + 1) : head.mid(slash + 1) + '/' + tail;
        head.truncate(slash);
    }
}
