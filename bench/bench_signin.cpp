// Offline sign-in (the digest verification dominates) and storing the master data of 20
// monuments x 4 categories, each beside the same work done directly with SQLite and libsodium.

#include "benchSupport.h"
#include "services/clock.h"
#include "services/databaseServices.h"
#include "services/jwt.h"
#include "services/paths.h"
#include "services/settings.h"
#include "services/signInService.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QEventLoop>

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
    const QByteArray payload = QByteArray(R"({"sub":"op1","exp":4102444800})").toBase64(
            QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.") + QString::fromLatin1(payload) + QStringLiteral(".c2ln");
}

template<typename T>
T finish(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::optional<T> result;
    auto waiter = [&]() -> QCoro::Task<void> {
        result = co_await std::move(task);
        loop.quit();
    };
    QCoro::Task<void> running = waiter();
    if (!result)
        loop.exec();
    return *result;
}

void BM_offlineSignIn_program(benchmark::State &state)
{
    for (auto _ : state) {
        const SignInOutcome outcome =
                finish(SignInService()._login("op1", "Secret@123", SignInService::noConnectionText()));
        if (outcome.next != SignInOutcome::Next::Home)
            state.SkipWithError("offline sign-in refused");
    }
}

void BM_offlineSignIn_floor(benchmark::State &state)
{
    bench::Raw raw(liveFile());
    for (auto _ : state) {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(raw.handle(), "SELECT ua_user_pass, ua_access_token FROM user_auth WHERE ua_user_name = ?", -1,
                           &stmt, nullptr);
        bindText(stmt, 1, "op1");
        sqlite3_step(stmt);
        const std::string digest(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        if (crypto_pwhash_str_verify(digest.c_str(), "Secret@123", 10) != 0)
            state.SkipWithError("digest did not verify");
    }
}

void BM_storeMasterData_program(benchmark::State &state)
{
    DatabaseService &db = DatabaseService::instance();
    for (auto _ : state) {
        state.PauseTiming();
        db.exec("DELETE FROM monuments_dtls");
        db.exec("DELETE FROM fees_mstr");
        state.ResumeTiming();
        for (int m = 0; m < 20; ++m) {
            const QString code = QString::number(1200 + m);
            db.insertMonumentData(code, "Monument " + code, "MONUMENT", "op1");
            int nationalityCode = 101;
            for (const char *nationality : { "Indian", "Foreigner", "SAARC", "BIMSTEC" })
                db.insertFeesData(40, 0, code, nationality, nationalityCode++, 0.0, 0.0, 5.0, 0.0, "op1");
        }
    }
}

void BM_storeMasterData_floor(benchmark::State &state)
{
    DatabaseService::instance().close();
    bench::Raw raw(liveFile());
    for (auto _ : state) {
        state.PauseTiming();
        raw.exec("DELETE FROM monuments_dtls; DELETE FROM fees_mstr;");
        state.ResumeTiming();
        // The same statements, each committed on its own as the program's are.
        for (int m = 0; m < 20; ++m) {
            const std::string code = std::to_string(1200 + m);
            raw.exec("INSERT INTO monuments_dtls (md_mnmt_name, md_mnmt_code, md_mnmt_type, md_created_by, md_created_at, "
                     "md_ua_user_name) VALUES ('Monument " + code + "', '" + code + "', 'MONUMENT', 'System', "
                     "'2024-05-01 10:00:00.000', 'op1')");
            int nationalityCode = 101;
            for (const char *nationality : { "Indian", "Foreigner", "SAARC", "BIMSTEC" })
                raw.exec("INSERT INTO fees_mstr (fm_nationality, fm_nationality_code, fm_child_amount, fm_adult_amount, "
                         "fm_lda_chrgs, fm_museum_chrgs, fm_ac_chrgs, fm_spl_chrgs, fm_created_by, fm_created_at, "
                         "fm_mnmt_code, fm_ua_user_name) VALUES ('" + std::string(nationality) + "', "
                         + std::to_string(nationalityCode++) + ", 0, 40, 0.0, 5.0, 0.0, 0.0, 'System', "
                         "'2024-05-01 10:00:00.000', '" + code + "', 'op1')");
        }
    }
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
    if (sodium_init() < 0)
        return 1;
    Paths::setOverrides({ bench::databasesDir(), workDir().filePath("backups"), workDir().filePath("exports") });
    Settings settings;
    settings.serviceBaseUrl = QUrl("https://127.0.0.1:8443/zoroffline/v1/api/");
    settings.checksumKey = "ChecksumKey16Chr";
    settings.aesKey = "AesKeyForTests-32-characters-abc";
    settings.aesIv = "InitVector16Char";
    settings.qrChecksumSuffix = "suffix";
    Settings::install(settings); // the production cost of the password digest
    DatabaseService::instance().initializeDatabase();
    DatabaseService::instance().insertUserData("101", "Agra", "CNT01", "refresh", validToken(), 0, "op1", "Secret@123",
                                               "OPERATOR");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
