#pragma once

#include <QString>

// Files the counter writes itself (a backup, an export) reach the disk whole under their final
// name or not at all, also when the power goes: each is written under a temporary name beside
// it, synced, renamed into place, and its folder synced, since until then the rename itself may
// be lost with the power.
namespace durable_file {

// The system calls it makes, in the order it makes them; tests install a recorder.
class Calls
{
public:
    virtual ~Calls() = default;
    virtual bool syncFile(const QString &path) = 0;
    virtual bool rename(const QString &from, const QString &to) = 0;
    virtual bool syncFolder(const QString &folder) = 0;

    // The installed calls, or the platform's own.
    static Calls &current();
    // Not owned; nullptr goes back to the platform's own.
    static void install(Calls *calls);
};

// Moves the complete, closed file `from` onto `to` in the same folder: synced, renamed, and the
// folder synced. False, with `error` set, when a step fails: before the rename `to` is as it was
// and `from` is left for the caller to remove; after it (the folder could not be synced) the file
// is in place but may not survive a power cut.
bool moveIntoPlace(const QString &from, const QString &to, QString *error = nullptr);

// What each system provides (durableFile_posix.cpp, durableFile_windows.cpp): its own calls, where
// the rename replaces an existing file of the same name, and the text of its last failure.
namespace system {
    Calls &calls();
    QString lastErrorText();
} // namespace system

} // namespace durable_file
