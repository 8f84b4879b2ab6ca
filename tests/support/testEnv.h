#pragma once

#include "services/settings.h"
#include "testing/fakeClock.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// The known answers shared with the service and the gate verifier.
QJsonObject wireVectors();
// Settings carrying the keys of the known answers.
Settings testSettings();
// An access token of "ravi" that runs out at `exp` (seconds since 1970); its signature is none the
// counter checks.
QString unsignedJwt(qint64 exp);

// A fresh data folder, backup folder and export folder per test, a fake clock, and the shared
// DatabaseService pointed at them.
class DatabaseService;

class StoreTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    QString dbFile() const;
    QString backupDir() const;

    QTemporaryDir m_root;
    FakeClock m_clock;
    std::unique_ptr<ClockOverride> m_clockOverride;
};

// Puts the store file `seed` back in place of `dbFile` (closed first, its log files removed), the
// owner's alone: where each run of a cut or fault scenario starts.
void restoreStore(const QString &seed, const QString &dbFile);

// A store test whose counter store is initialised (tables made) before each test.
class InitializedStoreTest : public StoreTest
{
protected:
    void SetUp() override;
    static DatabaseService &db();
};

// Reads a database file with SQLite's own C interface, independently of the program.
class RawDb
{
public:
    explicit RawDb(const QString &path, bool readOnly = true);
    ~RawDb();
    RawDb(const RawDb &) = delete;
    RawDb &operator=(const RawDb &) = delete;

    using Row = std::vector<QVariant>; // invalid QVariant = NULL
    std::vector<Row> query(const QString &sql) const;
    QVariant scalar(const QString &sql) const;
    void exec(const QString &sql) const;

private:
    struct sqlite3 *m_db = nullptr;
};
