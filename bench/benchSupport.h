#pragma once

#include <QString>

#include <string>

struct sqlite3;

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

void copyFile(const QString &from, const QString &to);
void removeDatabaseFiles(const QString &path);

} // namespace bench
