#pragma once

// Paths as the programs of the host system see them. Under Wine a test's temporary files have
// Windows names (C:/users/...), while the Linux programs the tests start through the host runner
// need their Unix names; on Linux a path is already the host's.

#include <QString>
#include <functional>

// The host's name of `path`; `path` itself when it has no other (not under Wine).
QString hostPath(const QString &path);

// Whether `text` is an absolute Windows path: a drive letter, a colon, a slash or backslash.
inline bool isWindowsAbsolutePath(const QString &text)
{
    return text.size() >= 3 && text[0].isLetter() && text[0].unicode() < 128 && text[1] == ':'
        && (text[2] == '/' || text[2] == '\\');
}

// An argument for a host program: an absolute Windows path, or the value of an --option=PATH,
// mapped with `map`; anything else as it is.
inline QString hostArgument(const QString &argument,
                            const std::function<QString(const QString &)> &map = hostPath)
{
    if (isWindowsAbsolutePath(argument))
        return map(argument);
    const qsizetype equals = argument.indexOf('=');
    if (argument.startsWith('-') && equals > 0 && isWindowsAbsolutePath(argument.mid(equals + 1)))
        return argument.left(equals + 1) + map(argument.mid(equals + 1));
    return argument;
}
