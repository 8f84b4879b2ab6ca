#pragma once

// A disk that loses power: a SQLite VFS over the platform's own that remembers, for every file
// SQLite writes, what each write replaced since the file's last sync, and a recorder of the
// program's own durability calls (durable_file::Calls: a file's sync, a rename, a folder's sync).
// Folders are modelled too: a name made, replaced or removed in a followed folder is on the disk
// only once that folder is synced (by the program, or by SQLite itself, which syncs the folder of
// a new log or journal with its first sync, and of a file it deletes when asked to).
//
// When the power is cut, whatever was not synced is undone on the real files: in the mode
// DropUnsynced every unsynced write is lost and every followed folder goes back to what its last
// sync recorded; in TearLastSector the unsynced writes are lost too, but the last one of each file
// reaches the disk in part (its first sector) and the folders keep the names they held at the cut
// (a file system that wrote its metadata but not the data). In-process, every handle opened
// through it is then abandoned: from then on each read, write and sync fails. In a process that
// is told to end with the power, the cut kills it (SIGKILL) there and then: nothing of the program
// runs after it, no clean-up, no further call.
//
// Registered under the name "power-loss" and made SQLite's default only while armed, so the
// program opens its store through it without knowing (QtSql's connection and the raw ones alike).
// Every sync of a named file, and every durability call of the program, is two cut points (the
// power goes instead of it, or the moment it has returned); they are counted from the arming on,
// and each is named by its kind.

#include <QString>
#include <QStringList>

namespace power_loss {

enum class Mode {
    DropUnsynced, // every write since the file's last sync is lost, and every unsynced name
    TearLastSector, // the writes lost, but the last of them reaches the disk in part; names stay
};

struct Options
{
    int cutAt = 0; // the cutAt-th point from the arming cuts the power (0: none does)
    Mode mode = Mode::DropUnsynced;
    QStringList folders; // whose names are modelled
    // Where the files a cut may need again are kept (hard links; on the same file system as
    // the followed files); empty: a folder of the process's own under the temporary folder.
    QString keep;
    // The process ends with the cut (SIGKILL), after appending "cut <points> <how>" to this
    // file (how: "point" when a cut point cut it, "end" when cutNow() did); empty: it goes on.
    QString endReport;
};

void arm(const Options &options);
// Cuts the power now, if it has not been cut yet.
void cutNow();
// In the harness, once the process that `endReport` names has ended with its cut: the disk as
// the cut left it (what the process could not undo itself).
void restoreAfterCut(const QString &endReport);
// Whether the power has been cut since the arming.
bool isCut();
// Cut points seen since the arming (the one that cut included), and the kind of each.
int syncs();
QStringList kinds();
// The platform's VFS and durability calls are back; the handles of an abandoned run stay dead.
void disarm();

// Arms for the scope and disarms at its end.
class Armed
{
public:
    explicit Armed(const Options &options) { arm(options); }
    explicit Armed(int cutAt, Mode mode = Mode::DropUnsynced)
        : Armed(
            Options { .cutAt = cutAt, .mode = mode, .folders = {}, .keep = {}, .endReport = {} })
    {
    }
    ~Armed() { disarm(); }
    Armed(const Armed &) = delete;
    Armed &operator=(const Armed &) = delete;
};

QString modeName(Mode mode);

} // namespace power_loss
