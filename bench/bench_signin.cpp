// Offline sign-in (the digest verification dominates) and storing a master-data reply of 1,000
// monuments x 4 categories, each beside the same work done directly with SQLite and libsodium.
// For the reply, longest_gap_ms is the longest the event loop went without serving a 10 ms
// timer while it was stored.

#include "benchSupport.h"
#include "models/master_data_model.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "services/databaseServices.h"
#include "services/jwt.h"
#include "services/settings.h"
#include "services/signInService.h"
#include "wire/visitorCategories.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <sodium.h>
#include <sqlite3.h>

namespace {

using bench::bindText;
using bench::liveFile;
using bench::workDir;

// A token that stays valid: the offline path only reads its expiry.
QString validToken()
{
    // The payload carries sub and exp, the usual JWT claims. exp counts seconds since 1970, and
    // 4102444800 is the start of the year 2100, so the token doesn't expire during a run. JWT
    // segments use the URL-safe base64 alphabet without "=" padding, hence both flags.
    const QByteArray payload
        = QByteArray(R"({"sub":"op1","exp":4102444800})")
              .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.") + QString::fromLatin1(payload)
        + QStringLiteral(".c2ln");
}

// Runs a task to its end from ordinary code and returns its value. The waiter coroutine stores the
// result and quits a local event loop, which keeps serving timers and queued events while the task
// is suspended.
template <typename T> T finish(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::optional<T> result;
    // The lambda is named so that it outlives the coroutine: its captures live in the closure
    // object, not in the coroutine's frame, and are read again after the co_await resumes.
    auto waiter = [&]() -> QCoro::Task<void> {
        result = co_await std::move(task);
        loop.quit();
    };
    QCoro::Task<void> running = waiter();
    // A QCoro task starts running when it is called, so one that never suspends has already set
    // result here. Its quit() came before exec() and has no effect on a later one; entering the
    // loop then would wait for a quit that has already happened.
    if (!result)
        loop.exec();
    return *result;
}

void BM_offlineSignIn_program(benchmark::State &state)
{
    for (auto _ : state) {
        const SignInOutcome outcome
            = finish(SignInService::_login("op1", "Secret@123", SignInService::noConnectionText()));
        if (outcome.next != SignInOutcome::Next::Home)
            state.SkipWithError("offline sign-in refused");
    }
}

// The least an offline sign-in needs: one look-up of the account that main() stores and one digest
// verification. The connection is opened before the loop, so only the statement and the
// verification are timed.
void BM_offlineSignIn_floor(benchmark::State &state)
{
    bench::Raw raw(liveFile());
    for (auto _ : state) {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(
            raw.handle(),
            "SELECT ua_user_pass, ua_access_token FROM user_auth WHERE ua_user_name = ?", -1, &stmt,
            nullptr);
        bindText(stmt, 1, "op1");
        sqlite3_step(stmt);
        // Copied into a string because SQLite's text pointer is no longer valid once the statement
        // is finalized, and the verification comes after that.
        const std::string digest(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        // 10 is the length of "Secret@123" without its terminating zero; it has to change with the
        // password.
        if (crypto_pwhash_str_verify(digest.c_str(), "Secret@123", 10) != 0)
            state.SkipWithError("digest did not verify");
    }
}

constexpr int kReplyMonuments = 1000;

// Builds the reply once, outside the timed loops: codes 1200 to 2199, each monument with one fee
// per visitor category. The codes, names and the amounts 40 and 5.0 are repeated by hand in
// BM_storeMasterData_floor, so a change here has to be made there too for the two to store like
// rows.
QList<NtnlData> masterDataReply()
{
    QList<NtnlData> reply;
    for (int m = 0; m < kReplyMonuments; ++m) {
        NtnlData monument;
        monument.monumentCd = 1200 + m;
        monument.monumentName = QStringLiteral("Monument %1").arg(monument.monumentCd);
        monument.type = QStringLiteral("MONUMENT");
        for (const wire::VisitorCategory &category : wire::kVisitorCategories) {
            NtnlAmount fee;
            fee.nationality
                = QString::fromLatin1(category.name.data(), qsizetype(category.name.size()));
            fee.nationalityCode = category.code;
            fee.adultAmount = 40;
            fee.museumCharge = 5.0;
            monument.ntnlAmt.append(fee);
        }
        reply.append(monument);
    }
    return reply;
}

// A first download: the master tables start empty, as on a new counter.
void BM_storeMasterData_program(benchmark::State &state)
{
    DatabaseService &db = DatabaseService::instance();
    const QList<NtnlData> reply = masterDataReply();
    double longestGap = 0;
    for (auto _ : state) {
        // Emptying the tables is kept out of the timing. Without it, a second iteration would meet
        // the rows of the first and no longer measure a first download.
        state.PauseTiming();
        db.exec("DELETE FROM monuments_dtls");
        db.exec("DELETE FROM fees_mstr");
        state.ResumeTiming();
        const bench::StallReport stalls = bench::measureStalls([&]() -> QCoro::Task<void> {
            QCoro::Task<void> storing = db.storeMasterData(reply, "op1");
            co_await std::move(storing);
        });
        if (!stalls.error.empty())
            state.SkipWithError(stalls.error.c_str());
        // The worst gap over all iterations is kept, not an average, since a single long stall is
        // what the counter is meant to show.
        longestGap = std::max(longestGap, stalls.longestGapMs);
    }
    state.counters["longest_gap_ms"] = longestGap;
}

// The program's statements for each row of the reply — the look-up, the insert and its activity-log
// row — prepared once, in one transaction.
void BM_storeMasterData_floor(benchmark::State &state)
{
    // The service's connection is closed first, so that the raw one does its writes without the
    // program's own connection on the same file.
    DatabaseService::instance().close();
    bench::Raw raw(liveFile());
    auto prepare = [&](const char *sql) {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(raw.handle(), sql, -1, &stmt, nullptr);
        return stmt;
    };
    sqlite3_stmt *findMonument = prepare(
        "SELECT md_id FROM monuments_dtls WHERE md_mnmt_code = ? AND md_ua_user_name = ?");
    sqlite3_stmt *insertMonument = prepare(
        "INSERT INTO monuments_dtls (md_mnmt_name, md_mnmt_code, md_mnmt_type, md_created_by, "
        "md_created_at, "
        "md_ua_user_name) VALUES (?, ?, 'MONUMENT', 'System', '2024-05-01 10:00:00.000', 'op1')");
    sqlite3_stmt *findFee
        = prepare("SELECT fm_id FROM fees_mstr WHERE fm_mnmt_code = ? AND fm_nationality = ?");
    sqlite3_stmt *insertFee = prepare("INSERT INTO fees_mstr (fm_nationality, fm_nationality_code, "
                                      "fm_child_amount, fm_adult_amount, "
                                      "fm_lda_chrgs, fm_museum_chrgs, fm_ac_chrgs, fm_spl_chrgs, "
                                      "fm_created_by, fm_created_at, fm_mnmt_code, "
                                      "fm_ua_user_name) VALUES (?, ?, 0, 40, 0.0, 5.0, 0.0, 0.0, "
                                      "'System', '2024-05-01 10:00:00.000', ?, 'op1')");
    sqlite3_stmt *log = prepare("INSERT INTO activity_log (al_system, al_module, al_type, al_when, "
                                "al_who, al_op, al_class, al_instance, "
                                "al_error, al_msg, al_date) VALUES ('windows', 'DATABASE', ?, "
                                "'2024-05-01 10:00:00.000', '', ?, '', '', "
                                "'', 'Success', '2024-05-01')");
    // Runs a statement to its end, dropping any rows, and resets it. The reset is needed before
    // new values can be bound: SQLite refuses to bind to a statement that is still being stepped.
    auto step = [&](sqlite3_stmt *stmt) {
        while (sqlite3_step(stmt) == SQLITE_ROW) { }
        sqlite3_reset(stmt);
    };
    for (auto _ : state) {
        state.PauseTiming();
        // Only the two master tables are emptied. The activity log keeps its rows and grows with
        // each iteration, by one row for each monument and each fee.
        raw.exec("DELETE FROM monuments_dtls; DELETE FROM fees_mstr;");
        state.ResumeTiming();
        // Takes the write lock at the start, and the single COMMIT covers the whole reply. With 4
        // categories that is 1,000 monuments, 4,000 fees and 5,000 log rows: 10,000 inserts for
        // one commit.
        raw.exec("BEGIN IMMEDIATE");
        for (int m = 0; m < kReplyMonuments; ++m) {
            // The same codes as in masterDataReply(), bound as text: m = 0 gives "1200" and m =
            // 999 gives "2199".
            const std::string code = std::to_string(1200 + m);
            bindText(findMonument, 1, code);
            bindText(findMonument, 2, "op1");
            step(findMonument);
            bindText(insertMonument, 1, "Monument " + code);
            bindText(insertMonument, 2, code);
            step(insertMonument);
            bindText(log, 1, "Monument");
            bindText(log, 2, "Insert Monuments details");
            step(log);
            for (const wire::VisitorCategory &category : wire::kVisitorCategories) {
                const std::string nationality(category.name);
                bindText(findFee, 1, code);
                bindText(findFee, 2, nationality);
                step(findFee);
                bindText(insertFee, 1, nationality);
                sqlite3_bind_int(insertFee, 2, category.code);
                bindText(insertFee, 3, code);
                step(insertFee);
                bindText(log, 1, "Fees DATA");
                bindText(log, 2, "Insert Fees Data");
                step(log);
            }
        }
        raw.exec("COMMIT");
    }
    // The statements belong to raw's connection, so they are finalized before raw goes out of
    // scope.
    for (sqlite3_stmt *stmt : { findMonument, insertMonument, findFee, insertFee, log })
        sqlite3_finalize(stmt);
}

} // namespace

BENCHMARK(BM_offlineSignIn_program)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_offlineSignIn_floor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_storeMasterData_program)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_storeMasterData_floor)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // sodium_init() returns 1 when the library is already initialized, so only a negative value is
    // a failure.
    if (sodium_init() < 0)
        return 1;
    // Set before the database is first used, so that the store is opened in the bench folders.
    Paths::setOverrides(
        { bench::databasesDir(), workDir().filePath("backups"), workDir().filePath("exports") });
    Settings settings;
    settings.serviceBaseUrl = QUrl("https://127.0.0.1:8443/zoroffline/v1/api/");
    settings.checksumKey = "ChecksumKey16Chr";
    settings.aesKey = "AesKeyForTests-32-characters-abc";
    settings.aesIv = "InitVector16Char";
    settings.qrChecksumSuffix = "suffix";
    Settings::install(settings); // the production cost of the password digest
    DatabaseService::instance().initializeDatabase();
    // The account both sign-in benchmarks use; name and password must match theirs. It is stored
    // after Settings::install() because a libsodium digest carries its own cost: verification
    // takes as long as the settings in force when the digest was made.
    DatabaseService::instance().insertUserData("101", "Agra", "CNT01", "refresh", validToken(), 0,
                                               "op1", "Secret@123", "OPERATOR");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
