#include "support/powerLossVfs.h"

#include <QFile>
#include <cstring>
#include <map>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace power_loss {
namespace {

    constexpr int kSector = 512;

    // What one write or truncation replaced: writing `before` back at `offset` and cutting the file
    // to `sizeBefore` undoes it.
    struct Undo
    {
        sqlite3_int64 offset;
        std::string before;
        sqlite3_int64 sizeBefore;
    };

    // A file as the disk holds it: the changes since its last sync, newest last.
    struct FileState
    {
        std::vector<Undo> undo;
        sqlite3_int64 lastOffset = 0;
        std::string lastWrite; // the newest unsynced write, for the torn mode
    };

    struct Shim
    {
        sqlite3_file base;
        sqlite3_file *real;
        std::string path; // empty for SQLite's nameless temporary files, which are not followed
        int run;
    };

    sqlite3_vfs *g_real = nullptr;
    sqlite3_vfs g_vfs;
    sqlite3_io_methods g_methods;
    int g_run = 0;
    bool g_armed = false;
    bool g_cut = false;
    int g_cutAt = 0;
    int g_syncs = 0;
    Mode g_mode = Mode::DropUnsynced;
    std::map<std::string, FileState> g_files;

    sqlite3_file *real(sqlite3_file *f)
    {
        return reinterpret_cast<Shim *>(f)->real;
    }

    bool dead(sqlite3_file *f)
    {
        const Shim *s = reinterpret_cast<Shim *>(f);
        return s->run != g_run || g_cut;
    }

    // The disk as it stands once the power is back: each file's unsynced changes undone, newest
    // first, straight on the file (its handles may be closed by now).
    void restoreDisk()
    {
        for (auto &[path, state] : g_files) {
            if (state.undo.empty())
                continue;
            QFile file(QString::fromStdString(path));
            if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
                continue; // deleted since: a deletion is on the disk at once
            const auto writeAt = [&file](qint64 offset, const char *data, qint64 size) {
                return file.seek(offset) && file.write(data, size) == size;
            };
            for (auto it = state.undo.rbegin(); it != state.undo.rend(); ++it) {
                if (!it->before.empty()
                    && !writeAt(qint64(it->offset), it->before.data(), qint64(it->before.size())))
                    throw std::runtime_error("power_loss: cannot restore " + path);
                if (!file.resize(qint64(it->sizeBefore)))
                    throw std::runtime_error("power_loss: cannot restore the size of " + path);
            }
            if (g_mode == Mode::TearLastSector && !state.lastWrite.empty()) {
                const size_t landed = std::min<size_t>(kSector, state.lastWrite.size());
                if (!writeAt(qint64(state.lastOffset), state.lastWrite.data(), qint64(landed)))
                    throw std::runtime_error("power_loss: cannot tear " + path);
            }
            file.close();
            state = FileState();
        }
    }

    void cut()
    {
        if (g_cut)
            return;
        g_cut = true;
        restoreDisk();
    }

    FileState *followed(sqlite3_file *f)
    {
        Shim *s = reinterpret_cast<Shim *>(f);
        return s->path.empty() ? nullptr : &g_files[s->path];
    }

    int shimClose(sqlite3_file *f)
    {
        sqlite3_file *r = real(f);
        const int rc = r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
        reinterpret_cast<Shim *>(f)->path.~basic_string();
        return rc;
    }

    int shimRead(sqlite3_file *f, void *buffer, int amount, sqlite3_int64 offset)
    {
        if (dead(f))
            return SQLITE_IOERR_READ;
        return real(f)->pMethods->xRead(real(f), buffer, amount, offset);
    }

    // What [offset, offset + amount) holds now, as far as the file reaches.
    std::string currentBytes(sqlite3_file *r, sqlite3_int64 offset, sqlite3_int64 amount,
                             sqlite3_int64 size)
    {
        const sqlite3_int64 have = std::max<sqlite3_int64>(0, std::min(amount, size - offset));
        std::string bytes(size_t(have), '\0');
        if (have > 0) {
            const int rc = r->pMethods->xRead(r, bytes.data(), int(have), offset);
            if (rc != SQLITE_OK)
                throw std::runtime_error("power_loss: cannot read what a write replaces");
        }
        return bytes;
    }

    int shimWrite(sqlite3_file *f, const void *data, int amount, sqlite3_int64 offset)
    {
        if (dead(f))
            return SQLITE_IOERR_WRITE;
        sqlite3_file *r = real(f);
        if (FileState *state = followed(f)) {
            sqlite3_int64 size = 0;
            if (r->pMethods->xFileSize(r, &size) != SQLITE_OK)
                return SQLITE_IOERR_WRITE;
            state->undo.push_back({ offset, currentBytes(r, offset, amount, size), size });
            state->lastOffset = offset;
            state->lastWrite.assign(static_cast<const char *>(data), size_t(amount));
        }
        return r->pMethods->xWrite(r, data, amount, offset);
    }

    int shimTruncate(sqlite3_file *f, sqlite3_int64 size)
    {
        if (dead(f))
            return SQLITE_IOERR_TRUNCATE;
        sqlite3_file *r = real(f);
        if (FileState *state = followed(f)) {
            sqlite3_int64 before = 0;
            if (r->pMethods->xFileSize(r, &before) != SQLITE_OK)
                return SQLITE_IOERR_TRUNCATE;
            if (size < before)
                state->undo.push_back(
                    { size, currentBytes(r, size, before - size, before), before });
        }
        return r->pMethods->xTruncate(r, size);
    }

    int shimSync(sqlite3_file *f, int flags)
    {
        if (dead(f))
            return SQLITE_IOERR_FSYNC;
        FileState *state = followed(f);
        if (state) {
            ++g_syncs;
            if (g_syncs == g_cutAt) {
                cut();
                return SQLITE_IOERR_FSYNC;
            }
        }
        const int rc = real(f)->pMethods->xSync(real(f), flags);
        if (rc == SQLITE_OK && state)
            *state = FileState();
        return rc;
    }

    int shimFileSize(sqlite3_file *f, sqlite3_int64 *size)
    {
        if (dead(f))
            return SQLITE_IOERR_FSTAT;
        return real(f)->pMethods->xFileSize(real(f), size);
    }

    int shimLock(sqlite3_file *f, int lock)
    {
        if (dead(f))
            return SQLITE_IOERR_LOCK;
        return real(f)->pMethods->xLock(real(f), lock);
    }

    // Unlocking stays possible on an abandoned handle, so that closing it lets the file go.
    int shimUnlock(sqlite3_file *f, int lock)
    {
        return real(f)->pMethods->xUnlock(real(f), lock);
    }

    int shimCheckReservedLock(sqlite3_file *f, int *out)
    {
        if (dead(f))
            return SQLITE_IOERR_CHECKRESERVEDLOCK;
        return real(f)->pMethods->xCheckReservedLock(real(f), out);
    }

    int shimFileControl(sqlite3_file *f, int op, void *arg)
    {
        // A size hint may grow the file behind the VFS's back; an abandoned handle changes nothing.
        if (dead(f)
            && (op == SQLITE_FCNTL_SIZE_HINT || op == SQLITE_FCNTL_SYNC
                || op == SQLITE_FCNTL_COMMIT_PHASETWO))
            return SQLITE_IOERR;
        return real(f)->pMethods->xFileControl(real(f), op, arg);
    }

    int shimSectorSize(sqlite3_file *f)
    {
        return real(f)->pMethods->xSectorSize(real(f));
    }

    int shimDeviceCharacteristics(sqlite3_file *f)
    {
        return real(f)->pMethods->xDeviceCharacteristics(real(f));
    }

    // The shared-memory index is no file the disk keeps: SQLite rebuilds it from the log.
    int shimShmMap(sqlite3_file *f, int region, int size, int extend, void volatile **out)
    {
        if (dead(f) && extend)
            return SQLITE_IOERR_SHMMAP;
        return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
    }

    int shimShmLock(sqlite3_file *f, int offset, int n, int flags)
    {
        if (dead(f) && (flags & SQLITE_SHM_LOCK))
            return SQLITE_IOERR_SHMLOCK;
        return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
    }

    void shimShmBarrier(sqlite3_file *f)
    {
        real(f)->pMethods->xShmBarrier(real(f));
    }

    int shimShmUnmap(sqlite3_file *f, int deleteFlag)
    {
        return real(f)->pMethods->xShmUnmap(real(f), dead(f) ? 0 : deleteFlag);
    }

    // No memory-mapped reads: every page read goes through xRead, which a cut can stop.
    int shimFetch(sqlite3_file *, sqlite3_int64, int, void **out)
    {
        *out = nullptr;
        return SQLITE_OK;
    }

    int shimUnfetch(sqlite3_file *, sqlite3_int64, void *)
    {
        return SQLITE_OK;
    }

    int shimOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *outFlags)
    {
        Shim *s = reinterpret_cast<Shim *>(f);
        s->base.pMethods = nullptr;
        if (g_cut || !g_armed)
            return SQLITE_CANTOPEN;
        s->real = reinterpret_cast<sqlite3_file *>(s + 1);
        s->real->pMethods = nullptr;
        const int rc = g_real->xOpen(g_real, name, s->real, flags, outFlags);
        if (rc != SQLITE_OK) {
            if (s->real->pMethods)
                s->real->pMethods->xClose(s->real);
            return rc;
        }
        new (&s->path) std::string(name ? name : "");
        s->run = g_run;
        if (!s->path.empty())
            g_files.try_emplace(s->path); // as it is now: on the disk
        s->base.pMethods = &g_methods;
        return SQLITE_OK;
    }

    int shimDelete(sqlite3_vfs *, const char *name, int syncDir)
    {
        if (g_cut)
            return SQLITE_IOERR_DELETE;
        g_files.erase(name);
        return g_real->xDelete(g_real, name, syncDir);
    }

    void install()
    {
        if (g_real)
            return;
        g_real = sqlite3_vfs_find(nullptr);
        if (!g_real)
            throw std::runtime_error("power_loss: SQLite has no default VFS");
        g_vfs = *g_real;
        g_vfs.zName = "power-loss";
        g_vfs.pNext = nullptr;
        g_vfs.szOsFile = int(sizeof(Shim)) + g_real->szOsFile;
        g_vfs.xOpen = shimOpen;
        g_vfs.xDelete = shimDelete;
        g_methods = sqlite3_io_methods { 3,
                                         shimClose,
                                         shimRead,
                                         shimWrite,
                                         shimTruncate,
                                         shimSync,
                                         shimFileSize,
                                         shimLock,
                                         shimUnlock,
                                         shimCheckReservedLock,
                                         shimFileControl,
                                         shimSectorSize,
                                         shimDeviceCharacteristics,
                                         shimShmMap,
                                         shimShmLock,
                                         shimShmBarrier,
                                         shimShmUnmap,
                                         shimFetch,
                                         shimUnfetch };
        if (sqlite3_vfs_register(&g_vfs, 0) != SQLITE_OK)
            throw std::runtime_error("power_loss: cannot register the VFS");
    }

} // namespace

void arm(int cutAt, Mode mode)
{
    install();
    ++g_run;
    g_files.clear();
    g_armed = true;
    g_cut = false;
    g_cutAt = cutAt;
    g_syncs = 0;
    g_mode = mode;
    sqlite3_vfs_register(&g_vfs, 1);
}

void cutNow()
{
    cut();
}

bool isCut()
{
    return g_cut;
}

int syncs()
{
    return g_syncs;
}

void disarm()
{
    if (!g_real)
        return;
    cut(); // whatever the run left unsynced is lost with it
    g_armed = false;
    sqlite3_vfs_register(g_real, 1);
}

QString modeName(Mode mode)
{
    return mode == Mode::DropUnsynced ? QStringLiteral("unsynced writes lost")
                                      : QStringLiteral("unsynced writes lost, the last one torn");
}

} // namespace power_loss
