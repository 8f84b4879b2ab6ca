/*
 * Simulates a power cut for a program that keeps data with SQLite and durable_file. A VFS and a
 * set of durable_file calls forward to the real ones and track what is not yet synced: writes add
 * undo records to g_files, file syncs drop them, folder syncs renew g_durableNames. arm() records
 * the starting state and installs both; the tracked syncs and renames then count as cut points. At
 * the chosen point cut() turns the state into a Journal, applied at once or saved for
 * restoreAfterCut(). disarm() puts the real VFS and calls back. The state is global, so one run
 * exists at a time.
 */
#include "support/powerLossVfs.h"

#include "platform/durableFile.h"
#include "support/powerLossSystem.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace power_loss {
namespace {

    // The most of the newest write that lands in the torn mode.
    constexpr int kSector = 512;

    [[noreturn]] void harnessFault(const std::string &what)
    {
        // A fault of the harness itself, maybe deep in SQLite's call stack: no exception can
        // cross it.
        std::fprintf(stderr, "power_loss: %s: %s\n", what.c_str(), std::strerror(errno));
        std::abort();
    }

    // A file on the disk, whatever names it has meanwhile.
    using FileKey = std::string;

    std::optional<FileKey> keyOf(const std::string &path)
    {
        return system::fileKey(path);
    }

    // What one write or truncation replaced: writing `before` back at `offset` and cutting the file
    // to `sizeBefore` undoes it.
    struct Undo
    {
        sqlite3_int64 offset;
        // Shorter than the write when that reached past the end: 100 bytes written at 4000 into a
        // file of 4050 replace only 50, and sizeBefore 4050 takes care of the rest.
        std::string before;
        sqlite3_int64 sizeBefore;
    };

    // A file as the disk holds it: the changes since its last sync, newest last.
    struct FileState
    {
        // Empty when the disk holds the file just as it is now.
        std::vector<Undo> undo;
        // Belongs to lastWrite; a truncation changes neither.
        sqlite3_int64 lastOffset = 0;
        std::string lastWrite; // the newest unsynced write, for the torn mode
    };

    // SQLite allocates the block and passes it around as a sqlite3_file, so base must stay the
    // first member. The real VFS's own file structure follows directly behind the Shim in the same
    // block.
    struct Shim
    {
        sqlite3_file base;
        sqlite3_file *real;
        std::string path; // empty for SQLite's nameless temporary files, which are not followed
        FileKey key;
        bool syncsFolder; // SQLite syncs the folder with this new log's or journal's first sync
        // The value of g_run at opening; dead() compares it to tell handles of an earlier run.
        int run;
    };

    // The platform's VFS; null until install() has run, which is also how install() and disarm()
    // know.
    sqlite3_vfs *g_real = nullptr;
    sqlite3_vfs g_vfs;
    sqlite3_io_methods g_methods;
    int g_run = 0;
    bool g_armed = false;
    // Once set, further durability calls and SQLite's writes are refused until the next arm().
    bool g_cut = false;
    // Cut points passed so far in this run, compared with the option cutAt.
    int g_syncs = 0;
    Options g_options;
    QStringList g_kinds;
    // Keyed by the file's identity and not its name, so unsynced changes stay with a file that is
    // renamed.
    std::map<FileKey, FileState> g_files;
    // Each followed folder's names as its last sync put them on the disk.
    std::map<std::string, std::map<std::string, FileKey>> g_durableNames;
    std::string g_keep; // the folder of kept links, one per file by its key
    bool g_ownKeep = false;

    std::string keptPath(const FileKey &key)
    {
        // A key such as 2049-131 is used as the link's file name.
        return g_keep + "/" + key;
    }

    // A second name for the file, so that a cut can still reach it once its own names are gone.
    void keepLink(const std::string &path, const FileKey &key)
    {
        // A link already there is this same file: while it exists the system cannot give the
        // file's identity to a new one, so keys stay unique during a run.
        const std::string kept = keptPath(key);
        if (QFileInfo::exists(QString::fromStdString(kept)))
            return;
        // Hard links cannot cross disks, so the folder of kept links must be on the same disk as
        // the followed files.
        if (!system::link(path, kept))
            harnessFault("cannot keep a link to " + path);
    }

    std::string folderOf(const std::string &path)
    {
        return QFileInfo(QString::fromStdString(path)).absolutePath().toStdString();
    }

    bool followedFolder(const std::string &folder)
    {
        // Compared as text and for the folder itself only: following /a/site covers neither
        // /a/site/sub nor a symbolic link that leads to /a/site.
        for (const QString &f : g_options.folders)
            if (QDir(f).absolutePath().toStdString() == folder)
                return true;
        return false;
    }

    std::map<std::string, FileKey> namesIn(const std::string &folder)
    {
        std::map<std::string, FileKey> names;
        const QDir dir(QString::fromStdString(folder));
        for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            const std::string path = folder + "/" + name.toStdString();
            // Entries that are no regular files, or vanished since the listing, have no key and
            // are left out.
            if (const auto key = keyOf(path))
                names.emplace(name.toStdString(), *key);
        }
        return names;
    }

    // The folder's names as they stand are on the disk now.
    void folderSynced(const std::string &folder)
    {
        if (!followedFolder(folder))
            return;
        // The links are made before the names are recorded, so each recorded name has a file to be
        // restored from. The whole map is replaced, which makes deletions durable as well as new
        // names.
        auto names = namesIn(folder);
        for (const auto &[name, key] : names)
            keepLink(folder + "/" + name, key);
        g_durableNames[folder] = std::move(names);
    }

    // What a cut leaves to be undone: each followed folder's names as its last sync recorded
    // them (to the kept link of each file), and each file's unsynced changes.
    struct Journal
    {
        Mode mode = Mode::DropUnsynced;
        std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>
            folders;
        struct Data
        {
            std::string kept;
            std::vector<Undo> undo;
            sqlite3_int64 lastOffset = 0;
            std::string lastWrite;
        };
        std::vector<Data> files;
    };

    // Moves the undo records out and empties g_files, so it works once per run; g_cut in cut()
    // sees to that.
    Journal journalOfCut()
    {
        Journal journal;
        journal.mode = g_options.mode;
        for (const auto &[folder, durable] : g_durableNames) {
            std::vector<std::pair<std::string, std::string>> names;
            for (const auto &[name, key] : durable)
                names.emplace_back(name, keptPath(key));
            journal.folders.emplace_back(folder, std::move(names));
        }
        for (auto &[key, state] : g_files)
            if (!state.undo.empty())
                journal.files.push_back(
                    { keptPath(key), std::move(state.undo), state.lastOffset, state.lastWrite });
        g_files.clear();
        return journal;
    }

    // Goes by length, not by a terminating zero, since file contents may hold zero bytes.
    QByteArray bytes(const std::string &s)
    {
        return QByteArray(s.data(), qsizetype(s.size()));
    }

    std::string text(const QByteArray &b)
    {
        return std::string(b.constData(), size_t(b.size()));
    }

    void save(const Journal &journal, const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            harnessFault("cannot write the cut's journal");
        QDataStream out(&file);
        // This order is the whole format: mode, folders with their names, then files with their
        // undo records, each list after its count. load() must read the same fields with the same
        // types.
        out << int(journal.mode) << qint64(journal.folders.size());
        for (const auto &[folder, names] : journal.folders) {
            out << bytes(folder) << qint64(names.size());
            for (const auto &[name, kept] : names)
                out << bytes(name) << bytes(kept);
        }
        out << qint64(journal.files.size());
        for (const Journal::Data &data : journal.files) {
            out << bytes(data.kept) << qint64(data.undo.size());
            for (const Undo &undo : data.undo)
                out << qint64(undo.offset) << bytes(undo.before) << qint64(undo.sizeBefore);
            out << qint64(data.lastOffset) << bytes(data.lastWrite);
        }
        // The flush matters because endProcess() runs no destructor that would write out the rest.
        if (out.status() != QDataStream::Ok || !file.flush())
            harnessFault("cannot write the cut's journal");
    }

    Journal load(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("power_loss: no journal of the cut at " + path.toStdString());
        QDataStream in(&file);
        Journal journal;
        int mode = 0;
        qint64 count = 0;
        in >> mode >> count;
        journal.mode = Mode(mode);
        for (qint64 i = 0; i < count; ++i) {
            QByteArray folder;
            qint64 names = 0;
            in >> folder >> names;
            std::vector<std::pair<std::string, std::string>> entries;
            for (qint64 j = 0; j < names; ++j) {
                QByteArray name, kept;
                in >> name >> kept;
                entries.emplace_back(text(name), text(kept));
            }
            journal.folders.emplace_back(text(folder), std::move(entries));
        }
        in >> count;
        for (qint64 i = 0; i < count; ++i) {
            Journal::Data data;
            QByteArray kept, lastWrite;
            qint64 undos = 0;
            in >> kept >> undos;
            data.kept = text(kept);
            for (qint64 j = 0; j < undos; ++j) {
                qint64 offset = 0, sizeBefore = 0;
                QByteArray before;
                in >> offset >> before >> sizeBefore;
                data.undo.push_back({ offset, text(before), sizeBefore });
            }
            qint64 lastOffset = 0;
            in >> lastOffset >> lastWrite;
            data.lastOffset = lastOffset;
            data.lastWrite = text(lastWrite);
            journal.files.push_back(std::move(data));
        }
        // QDataStream keeps its first error, so one check here covers all the reads above.
        if (in.status() != QDataStream::Ok)
            throw std::runtime_error("power_loss: a cut's journal that cannot be read");
        return journal;
    }

    // The disk as the machine finds it when the power is back.
    void apply(const Journal &journal)
    {
        // Each followed folder back to the names its last sync recorded.
        if (journal.mode == Mode::DropUnsynced) {
            // The torn mode skips this and keeps the names as they are.
            for (const auto &[folder, durable] : journal.folders) {
                const auto now = namesIn(folder);
                std::map<std::string, std::string> kept(durable.begin(), durable.end());
                // Takes away names that are new or now mean another file. If the disk had a for
                // file 1 and an unsynced rename put file 2 there, a is removed here and linked to
                // file 1 again below. Removal comes first because a link cannot be made over an
                // existing name.
                for (const auto &[name, key] : now) {
                    const auto it = kept.find(name);
                    if (it == kept.end() || keyOf(it->second) != key)
                        if (!QFile::remove(QString::fromStdString(folder + "/" + name)))
                            harnessFault("cannot take back the name " + name);
                }
                for (const auto &[name, link] : durable) {
                    const auto still = now.find(name);
                    if (still != now.end() && keyOf(link) == still->second)
                        continue;
                    // The folder itself may have been removed since its last sync.
                    QDir().mkpath(QString::fromStdString(folder));
                    if (!system::link(link, folder + "/" + name))
                        harnessFault("cannot give back the name " + name);
                }
            }
        }
        // Each file's unsynced changes undone, newest first, through its kept link (its own
        // names may be gone by now).
        for (const Journal::Data &data : journal.files) {
            // Unbuffered, so that writes and size changes reach the file in the order they are
            // made.
            QFile file(QString::fromStdString(data.kept));
            if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
                harnessFault("cannot open a kept file");
            const auto writeAt = [&file](qint64 offset, const char *at, qint64 size) {
                return file.seek(offset) && file.write(at, size) == size;
            };
            // The order matters. A file of 100 bytes gets 10 more at 100, then 5 of those are
            // rewritten at 105. Backwards, the 5 bytes return, the size is set to 110 and then to
            // 100; forwards it would end at 110.
            for (auto it = data.undo.rbegin(); it != data.undo.rend(); ++it) {
                if (!it->before.empty()
                    && !writeAt(qint64(it->offset), it->before.data(), qint64(it->before.size())))
                    harnessFault("cannot restore a file");
                if (!file.resize(qint64(it->sizeBefore)))
                    harnessFault("cannot restore the size of a file");
            }
            // Done after the undoing, so the start of the newest write lies on top of the last
            // synced contents.
            if (journal.mode == Mode::TearLastSector && !data.lastWrite.empty()) {
                // For a page of 4096 bytes at offset 8192, bytes 8192 to 8703 are new and the
                // others are as they were at the last sync.
                const size_t landed = std::min<size_t>(kSector, data.lastWrite.size());
                if (!writeAt(qint64(data.lastOffset), data.lastWrite.data(), qint64(landed)))
                    harnessFault("cannot tear a file");
            }
        }
    }

    void clearKept()
    {
        // An empty path would make QDir mean the current folder, whose files would then be
        // deleted.
        if (g_keep.empty())
            return;
        QDir keep(QString::fromStdString(g_keep));
        // Only the extra names go; a file that still has a name of its own keeps its contents.
        for (const QString &name : keep.entryList(QDir::Files | QDir::Hidden))
            keep.remove(name);
    }

    void cut(const char *how)
    {
        if (g_cut)
            return;
        // Set before anything is undone, so that open handles count as dead from here on.
        g_cut = true;
        Journal journal = journalOfCut();
        // Without a report the process lives on: the files are put back now, and the program sees
        // errors from its later calls.
        if (g_options.endReport.isEmpty()) {
            apply(journal);
            return;
        }
        // The machine stops here: what the disk lost is written down for the harness, then
        // nothing more of this process runs.
        save(journal, g_options.endReport + QStringLiteral(".disk"));
        // Written only after the journal, so a line such as "cut 7 point" means that the .disk
        // file beside it is complete.
        const std::string line = "cut " + std::to_string(g_syncs) + " " + how + "\n";
        QFile report(g_options.endReport);
        if (!report.open(QIODevice::WriteOnly | QIODevice::Append)
            || report.write(line.data(), qint64(line.size())) != qint64(line.size())
            || !report.flush())
            harnessFault("cannot report the cut");
        system::endProcess();
    }

    // Each durability call is two cut points: the power goes instead of the call, or right after
    // it returned, before the program does anything else (a network call, a deletion).
    const QString kDone = QStringLiteral(", done");

    // One more cut point, of this kind: whether it cuts the power instead of doing its work.
    bool cutsHere(const QString &kind)
    {
        // Counting starts at 1: with cutAt 3 the third point cuts. A cutAt of 0 never matches, so
        // such a run passes every point and counts them.
        ++g_syncs;
        g_kinds << kind;
        if (g_syncs != g_options.cutAt)
            return false;
        cut("point");
        return true;
    }

    // The followed folder a file is in, by its name; "another folder" for the rest.
    QString folderName(const std::string &path)
    {
        const std::string folder = folderOf(path);
        return followedFolder(folder) ? QFileInfo(QString::fromStdString(folder)).fileName()
                                      : QStringLiteral("another folder");
    }

    QString sqliteKind(const std::string &path)
    {
        const QString name = QString::fromStdString(path);
        // The role is read from the suffix SQLite gives its files: for /a/site/t.db-wal in a
        // followed folder the text is "SQLite's sync of a log in site".
        const QString role = name.endsWith(QLatin1String("-wal")) ? QStringLiteral("log")
            : name.endsWith(QLatin1String("-journal"))            ? QStringLiteral("journal")
                                                                  : QStringLiteral("file");
        return QStringLiteral("SQLite's sync of a %1 in %2").arg(role, folderName(path));
    }

    // The program's own durability calls, each a cut point, forwarded to the platform's.
    class CutCalls final : public durable_file::Calls
    {
    public:
        // Set by arm() before these calls are installed.
        durable_file::Calls *platform = nullptr;

        bool syncFile(const QString &path) override
        {
            const QString kind
                = QStringLiteral("a file's sync in %1").arg(folderName(path.toStdString()));
            // g_cut is asked first, so that calls after a cut fail without being counted. EIO
            // makes the failure look like one of the disk.
            if (g_cut || cutsHere(kind)) {
                errno = EIO;
                return false;
            }
            if (!platform->syncFile(path))
                return false;
            // What was written before this sync can no longer be lost, so its undo records go.
            if (const auto key = keyOf(path.toStdString()))
                g_files[*key] = FileState();
            // The result is ignored: the file is synced, so this call still succeeds, and the next
            // one meets the cut.
            cutsHere(kind + kDone);
            return true;
        }

        bool rename(const QString &from, const QString &to) override
        {
            const QString kind = QStringLiteral("a rename in %1").arg(folderName(to.toStdString()));
            if (g_cut || cutsHere(kind)) {
                errno = EIO;
                return false;
            }
            // Nothing is recorded for the new name. Until the folder is synced, a cut in the mode
            // that drops names brings the old ones back.
            if (!platform->rename(from, to))
                return false;
            cutsHere(kind + kDone);
            return true;
        }

        bool syncFolder(const QString &folder) override
        {
            const std::string path = QDir(folder).absolutePath().toStdString();
            const QString kind
                = QStringLiteral("a folder's sync of %1")
                      .arg(followedFolder(path) ? QFileInfo(QString::fromStdString(path)).fileName()
                                                : QStringLiteral("another folder"));
            if (g_cut || cutsHere(kind)) {
                errno = EIO;
                return false;
            }
            if (!platform->syncFolder(folder))
                return false;
            // Must come before the second cut point, so that a cut there keeps the names just
            // synced.
            folderSynced(path);
            cutsHere(kind + kDone);
            return true;
        }
    };

    CutCalls g_calls;

    sqlite3_file *real(sqlite3_file *f)
    {
        return reinterpret_cast<Shim *>(f)->real;
    }

    bool dead(sqlite3_file *f)
    {
        const Shim *s = reinterpret_cast<Shim *>(f);
        // A handle is dead after a cut, and stays so when a later arm() clears g_cut, because the
        // run number has moved on.
        return s->run != g_run || g_cut;
    }

    // The pointer leads into g_files, which a cut empties, so it must not be used once cutsHere()
    // has returned true.
    FileState *followed(sqlite3_file *f)
    {
        Shim *s = reinterpret_cast<Shim *>(f);
        return s->path.empty() ? nullptr : &g_files[s->key];
    }

    int shimClose(sqlite3_file *f)
    {
        // Also works on a dead handle, so that its descriptor and locks are let go.
        sqlite3_file *r = real(f);
        const int rc = r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
        // SQLite frees the block as raw memory, so the strings built in shimOpen() are destroyed
        // by hand.
        reinterpret_cast<Shim *>(f)->path.~basic_string();
        reinterpret_cast<Shim *>(f)->key.~FileKey();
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
        // For 4096 bytes at 8192 in a file of 10000 this is 1808; for an offset past the end it is
        // 0.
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
        // The old bytes are read before the write replaces them. Should the write fail halfway,
        // the record still leads back to the old contents.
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
            // Only a tail that is cut off needs a record: going from 12288 to 4096 bytes saves
            // 8192 bytes at offset 4096 and the size 12288.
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
        Shim *s = reinterpret_cast<Shim *>(f);
        FileState *state = followed(f);
        // Nameless temporary files have no state, so their syncs are no cut points and do not
        // shift the count.
        if (state && cutsHere(sqliteKind(s->path)))
            return SQLITE_IOERR_FSYNC;
        const int rc = real(f)->pMethods->xSync(real(f), flags);
        if (rc == SQLITE_OK && state) {
            *state = FileState();
            // Once per handle: later syncs of the same log or journal do not make names durable.
            if (s->syncsFolder) {
                s->syncsFolder = false;
                folderSynced(folderOf(s->path));
            }
            // After both records are renewed, so that a cut here loses nothing this sync covered.
            cutsHere(sqliteKind(s->path) + kDone);
        }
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
        // Passed on unchanged here and in the next method: SQLite decides from these answers how
        // it journals and syncs, and should do so as on the real VFS.
        return real(f)->pMethods->xSectorSize(real(f));
    }

    int shimDeviceCharacteristics(sqlite3_file *f)
    {
        return real(f)->pMethods->xDeviceCharacteristics(real(f));
    }

    // The shared-memory index is no file the disk keeps: SQLite rebuilds it from the log.
    int shimShmMap(sqlite3_file *f, int region, int size, int extend, void volatile **out)
    {
        // Only growing the index is refused; a part that exists can still be mapped.
        if (dead(f) && extend)
            return SQLITE_IOERR_SHMMAP;
        return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
    }

    int shimShmLock(sqlite3_file *f, int offset, int n, int flags)
    {
        // Taking a lock is refused, releasing one is not, so that an abandoned connection can
        // still let go.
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
        // A dead handle never deletes the index, which a connection opened since may be using.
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
        // Nothing to give back, as shimFetch() hands out no pages.
        return SQLITE_OK;
    }

    int shimOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *outFlags)
    {
        Shim *s = reinterpret_cast<Shim *>(f);
        // While this is null SQLite does not call xClose, so each failure below has to clean up
        // after itself.
        s->base.pMethods = nullptr;
        if (g_cut || !g_armed)
            return SQLITE_CANTOPEN;
        s->real = reinterpret_cast<sqlite3_file *>(s + 1);
        s->real->pMethods = nullptr;
        const int rc = g_real->xOpen(g_real, name, s->real, flags, outFlags);
        if (rc != SQLITE_OK) {
            // An xOpen that fails may still have set its methods, and then its file must be
            // closed.
            if (s->real->pMethods)
                s->real->pMethods->xClose(s->real);
            return rc;
        }
        // The block is raw memory, so the strings are built in place, and only after a successful
        // opening, when shimClose() is sure to destroy them.
        new (&s->path) std::string(name ? name : "");
        new (&s->key) FileKey();
        s->run = g_run;
        // As the platform's VFS does on POSIX: a log or journal it may have made is followed by
        // a sync of its folder at its first sync.
        s->syncsFolder = (flags & SQLITE_OPEN_CREATE)
            && (flags & (SQLITE_OPEN_WAL | SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_SUPER_JOURNAL));
        if (!s->path.empty()) {
            // Asked after the real opening, which may have just created the file.
            const auto key = keyOf(s->path);
            if (!key)
                harnessFault("cannot follow " + s->path);
            s->key = *key;
            keepLink(s->path, *key);
            // Leaves an existing entry alone: another handle may have unsynced changes to the same
            // file.
            g_files.try_emplace(*key); // as it is now: on the disk
        }
        s->base.pMethods = &g_methods;
        return SQLITE_OK;
    }

    int shimDelete(sqlite3_vfs *, const char *name, int syncDir)
    {
        // A deletion is no cut point of its own. Without syncDir the recorded names still hold the
        // file, and a cut that drops unsynced names brings it back through its kept link.
        if (g_cut)
            return SQLITE_IOERR_DELETE;
        const int rc = g_real->xDelete(g_real, name, syncDir);
        // Asked to, the platform's VFS syncs the folder after the deletion.
        if (rc == SQLITE_OK && syncDir)
            folderSynced(folderOf(name));
        return rc;
    }

    void install()
    {
        if (g_real)
            return;
        g_real = sqlite3_vfs_find(nullptr);
        if (!g_real)
            throw std::runtime_error("power_loss: SQLite has no default VFS");
        // Starts as a copy, so whatever is not replaced below, such as time, randomness and path
        // handling, remains the platform's.
        g_vfs = *g_real;
        g_vfs.zName = "power-loss";
        g_vfs.pNext = nullptr;
        // Makes SQLite allocate room for the Shim and the real file structure behind it.
        g_vfs.szOsFile = int(sizeof(Shim)) + g_real->szOsFile;
        g_vfs.xOpen = shimOpen;
        g_vfs.xDelete = shimDelete;
        // Version 3 tells SQLite that the shared-memory methods, which its write-ahead log needs,
        // and the two fetch methods are present.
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
        // Registered but not yet the default; arm() and disarm() switch that.
        if (sqlite3_vfs_register(&g_vfs, 0) != SQLITE_OK)
            throw std::runtime_error("power_loss: cannot register the VFS");
    }

} // namespace

void arm(const Options &options)
{
    install();
    // Makes every handle left over from an earlier run dead.
    ++g_run;
    g_files.clear();
    g_durableNames.clear();
    g_kinds.clear();
    // Set before the loop below, because folderSynced() asks followedFolder(), which reads these
    // options.
    g_options = options;
    g_armed = true;
    g_cut = false;
    g_syncs = 0;
    // A folder given by the caller is emptied here and in disarm() but not removed. The other kind
    // carries the process id, so that test processes side by side do not share one.
    if (!options.keep.isEmpty()) {
        g_keep = QDir(options.keep).absolutePath().toStdString();
        g_ownKeep = false;
    } else {
        g_keep
            = QDir::temp()
                  .filePath(
                      QStringLiteral("power-loss-kept-%1").arg(QCoreApplication::applicationPid()))
                  .toStdString();
        g_ownKeep = true;
    }
    if (!QDir().mkpath(QString::fromStdString(g_keep)))
        throw std::runtime_error("power_loss: cannot make " + g_keep);
    // Before the loop, which fills the folder with links again.
    clearKept();
    // What is on the disk when the run starts is on it for good.
    for (const QString &folder : options.folders) {
        const std::string path = QDir(folder).absolutePath().toStdString();
        g_durableNames[path] = {};
        folderSynced(path);
    }
    // Taken before install(), since g_calls must forward to the platform's calls and not to
    // itself; for the same reason disarm() belongs between two calls of arm().
    g_calls.platform = &durable_file::Calls::current();
    durable_file::Calls::install(&g_calls);
    // Now the default, so connections opened without naming a VFS go through the shim.
    sqlite3_vfs_register(&g_vfs, 1);
}

void cutNow()
{
    // Does nothing if the power is already cut. With an end report set it does not return.
    cut("end");
}

void restoreAfterCut(const QString &endReport)
{
    // Needs no arm(), only the saved journal and the kept links, so it can run in another process
    // than the one that was cut. The folder of links must not be emptied before it.
    apply(load(endReport + QStringLiteral(".disk")));
}

bool isCut()
{
    return g_cut;
}

int syncs()
{
    // Includes the points after a finished call. An uncut run therefore gives the range for cutAt,
    // from 1 to this number.
    return g_syncs;
}

QStringList kinds()
{
    // In the order passed: the first entry describes cutAt 1.
    return g_kinds;
}

void disarm()
{
    if (!g_real)
        return;
    // With an end report set and no cut so far, the process ends here and the lines below do not
    // run.
    cut("end"); // whatever the run left unsynced is lost with it
    g_armed = false;
    durable_file::Calls::install(nullptr);
    sqlite3_vfs_register(g_real, 1);
    // Only after the cut, which restores files through these links.
    clearKept();
    if (g_ownKeep)
        QDir().rmdir(QString::fromStdString(g_keep));
}

QString modeName(Mode mode)
{
    // Matches apply(): only DropUnsynced puts the folders' names back.
    return mode == Mode::DropUnsynced
        ? QStringLiteral("unsynced writes and names lost")
        : QStringLiteral("unsynced writes lost, the last one torn, names kept");
}

} // namespace power_loss
