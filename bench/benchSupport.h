#pragma once

#include <QCoroTask>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace bench {

// A raw SQLite connection with the counter's own pragmas (WAL, synchronous=FULL).
class Raw
{
public:
    explicit Raw(const QString &path);
    ~Raw();
    Raw(const Raw &) = delete;
    Raw &operator=(const Raw &) = delete;
    void exec(const std::string &sql);
    sqlite3 *handle() const { return m_db; }

private:
    sqlite3 *m_db = nullptr;
};

// A folder for the benchmark's files, removed at exit, with the counter's databases folder in it.
QTemporaryDir &workDir();
QString databasesDir();
QString liveFile();
// Binds a text to a raw statement. Named apart from std::bind, which argument-dependent lookup
// would otherwise pick for temporary strings.
void bindText(sqlite3_stmt *stmt, int index, const std::string &text);
// A column of the current row as text ("" for NULL).
std::string columnText(sqlite3_stmt *stmt, int column);

// Points the counter's databases, backups and exports folders into workDir() and makes the
// databases folder.
void useWorkFolders();
// Lets pending events run, deferred deletions included: what a screen leaves behind is gone.
void settleEvents();

void copyFile(const QString &from, const QString &to);
void removeDatabaseFiles(const QString &path);

// What the operator would feel of a job on the event loop: a 10 ms timer ticks while it runs,
// and the longest gap between two ticks (the job's start and end counting as ticks) is how long
// the window could not answer. A job that never yields shows its whole time as one gap.
struct StallReport
{
    double elapsedMs = 0;
    double longestGapMs = 0;
    std::string error; // the job's failure, "" when it ran to its end
};
StallReport measureStalls(const std::function<QCoro::Task<void>()> &job);

// A memory figure of this process from /proc/self/status ("VmHWM:", "VmRSS:"), in MB.
double statusMegabytes(const char *field);

} // namespace bench
