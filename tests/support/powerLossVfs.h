#pragma once

// A disk that loses power: a SQLite VFS over the platform's own that remembers, for every file
// SQLite writes, what each write replaced since the file's last sync. When the power is cut,
// whatever was not synced is undone on the real file (in the torn mode the last unsynced write of
// each file keeps its first sector, as a disk that stopped half-way through it), and every handle
// opened through it is abandoned: from then on each read, write and sync fails, so the program
// that owned them stores nothing more, and the files are left as the disk would hold them when
// the machine starts again. Reopened through the platform's VFS, they show what survived.
//
// Registered under the name "power-loss" and made SQLite's default only while armed, so the
// program opens its store through it without knowing (QtSql's connection and the raw ones alike).
// Every sync of a named file is a cut point; they are counted from the arming on.

#include <QString>

namespace power_loss {

enum class Mode {
    DropUnsynced, // every write since the file's last sync is lost
    TearLastSector, // the same, but the last of them reaches the disk in part: its first sector
};

// Arms the VFS for one run: the `cutAt`-th sync from now on cuts the power instead of syncing
// (0: no sync cuts it; cutNow() still can).
void arm(int cutAt, Mode mode);
// Cuts the power now, if it has not been cut yet.
void cutNow();
// Whether the power has been cut since the arming.
bool isCut();
// Syncs seen since the arming (the one that cut included).
int syncs();
// The platform's VFS is the default again; the handles of an abandoned run stay dead.
void disarm();

// Arms for the scope (DropUnsynced unless told) and disarms at its end.
class Armed
{
public:
    explicit Armed(int cutAt, Mode mode = Mode::DropUnsynced) { arm(cutAt, mode); }
    ~Armed() { disarm(); }
    Armed(const Armed &) = delete;
    Armed &operator=(const Armed &) = delete;
};

QString modeName(Mode mode);

} // namespace power_loss
