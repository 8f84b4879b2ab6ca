#include "models/master_data_model.h"
#include "services/activityLog.h"
#include "services/databaseServices.h"
#include "services/slices.h"
#include "utils/textFormats.h"

#include <QPair>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <chrono>

using activity_log::logAndPassOn;

namespace {

// The activity log's names for the rows a master-data reply writes, whether row by row or staged.
const QString kInsertMonument = QStringLiteral("Insert Monuments details");
const QString kUpdateMonument = QStringLiteral("Update Monuments details");
const QString kMonumentType = QStringLiteral("Monument");
const QString kInsertFee = QStringLiteral("Insert Fees Data");
const QString kUpdateFee = QStringLiteral("Update Fees Data");
const QString kFeeType = QStringLiteral("Fees DATA");

} // namespace

void DatabaseService::insertMonumentData(const QString &code, const QString &name,
                                         const QString &type, const QString &userName)
{
    QString operation = kInsertMonument;
    logAndPassOn({ operation, kMonumentType }, [&] {
        ensureTable(database(), QStringLiteral("monuments_dtls"));
        // Through the statement cache: a reply holds a row per monument and nationality.
        const auto existing = firstRow(
            QStringLiteral(
                "SELECT md_id FROM monuments_dtls WHERE md_mnmt_code = ? AND md_ua_user_name = ?"),
            { code, userName });
        if (existing) {
            // A known monument keeps its name and type; only its stamp is renewed.
            write(QStringLiteral(
                      "UPDATE monuments_dtls SET md_created_by = 'System', md_created_at = ? "
                      "WHERE md_mnmt_code = ? AND md_ua_user_name = ?"),
                  { nowTimestampText(), code, userName });
            operation = kUpdateMonument;
        } else {
            write(
                QStringLiteral("INSERT INTO monuments_dtls (md_mnmt_name, md_mnmt_code, "
                               "md_mnmt_type, md_created_by, "
                               "md_created_at, md_ua_user_name) VALUES (?, ?, ?, 'System', ?, ?)"),
                { name, code, type, nowTimestampText(), userName });
        }
    });
    BaseServices().insertLogs(QString(), QStringLiteral("Success"), QStringLiteral("DATABASE"),
                              operation, kMonumentType, QString());
}

void DatabaseService::insertFeesData(qint64 adultAmount, qint64 childAmount, const QString &code,
                                     const QString &nationality, qint64 nationalityCode,
                                     double additionalCharge, double ldaCharge, double museumCharge,
                                     double splCharge, const QString &userName)
{
    QString operation = kInsertFee;
    logAndPassOn({ operation, kFeeType }, [&] {
        ensureTable(database(), QStringLiteral("fees_mstr"));
        const auto existing = firstRow(
            QStringLiteral(
                "SELECT fm_id FROM fees_mstr WHERE fm_mnmt_code = ? AND fm_nationality = ?"),
            { code, nationality });
        // Fee rows are shared by every operator of the counter, stamped with the last one who
        // downloaded them.
        if (existing) {
            write(
                QStringLiteral(
                    "UPDATE fees_mstr SET fm_nationality = ?, fm_nationality_code = ?, "
                    "fm_child_amount = ?, "
                    "fm_adult_amount = ?, fm_lda_chrgs = ?, fm_museum_chrgs = ?, fm_ac_chrgs = ?, "
                    "fm_spl_chrgs = ?, fm_created_by = 'System', fm_created_at = ?, fm_mnmt_code = "
                    "?, "
                    "fm_ua_user_name = ? WHERE fm_mnmt_code = ? AND fm_nationality = ?"),
                { nationality, nationalityCode, childAmount, adultAmount, ldaCharge, museumCharge,
                  additionalCharge, splCharge, nowTimestampText(), code, userName, code,
                  nationality });
            operation = kUpdateFee;
        } else {
            write(
                QStringLiteral(
                    "INSERT INTO fees_mstr (fm_nationality, fm_nationality_code, fm_child_amount, "
                    "fm_adult_amount, fm_lda_chrgs, fm_museum_chrgs, fm_ac_chrgs, fm_spl_chrgs, "
                    "fm_created_by, fm_created_at, fm_mnmt_code, fm_ua_user_name) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'System', ?, ?, ?)"),
                { nationality, nationalityCode, childAmount, adultAmount, ldaCharge, museumCharge,
                  additionalCharge, splCharge, nowTimestampText(), code, userName });
        }
    });
    BaseServices().insertLogs(QString(), QStringLiteral("Success"), QStringLiteral("DATABASE"),
                              operation, kFeeType, QString());
}

void DatabaseService::deleteFeesData(const QString &code)
{
    logAndPassOn({ QStringLiteral("Delete Fees Data."), kFeeType }, [&] {
        exec(QStringLiteral("DELETE FROM fees_mstr WHERE fm_mnmt_code = ?"), { code });
    });
}

QCoro::Task<void> DatabaseService::storeMasterData(QList<NtnlData> monuments, QString userName)
{
    // A reply holds a row per monument and nationality, a thousand monuments and more. Written row
    // by row in one transaction it holds the window longer than a person can bear (over 100 ms even
    // straight through SQLite), and with one connection a transaction cannot stay open across
    // turns of the event loop (a sale's own BEGIN would fail). So the reply is first staged, a
    // slice per turn, in temporary tables (no transaction on the store stays open meanwhile), each
    // row with the insert or update it stands for, as row by row; then one short transaction
    // applies it whole, with its log rows: a reply cut by a failure leaves the fee tables as they
    // were.
    for (const char *table : { "monuments_dtls", "fees_mstr", "activity_log" })
        ensureTable(database(), QLatin1String(table));
    exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS staged_monuments (seq INTEGER PRIMARY "
                        "KEY, code, name, type, at, "
                        "op)"));
    exec(QStringLiteral(
        "CREATE TEMP TABLE IF NOT EXISTS staged_fees (seq INTEGER PRIMARY KEY, code, nationality, "
        "nationality_code, child, adult, lda, museum, ac, spl, at, op)"));
    exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS staged_logs (seq INTEGER PRIMARY KEY, op, "
                        "type, at, day)"));
    auto clearStage = [this] {
        for (const char *table : { "staged_monuments", "staged_fees", "staged_logs" })
            exec(QStringLiteral("DELETE FROM temp.%1").arg(QLatin1String(table)));
    };
    clearStage();

    // What is stored already decides, as row by row: a monument is this operator's, a fee row
    // is the counter's.
    QSet<QString> knownMonuments;
    for (SqlCursor rows = query(
             QStringLiteral("SELECT md_mnmt_code FROM monuments_dtls WHERE md_ua_user_name = ?"),
             { userName });
         rows.next();)
        knownMonuments.insert(rows.value(0).toString());
    QSet<QPair<QString, QString>> knownFees;
    for (SqlCursor rows
         = query(QStringLiteral("SELECT fm_mnmt_code, fm_nationality FROM fees_mstr"));
         rows.next();)
        knownFees.insert({ rows.value(0).toString(), rows.value(1).toString() });

    auto stageLog = [this](const QString &op, const QString &type, const QString &at) {
        write(
            QStringLiteral("INSERT INTO temp.staged_logs (op, type, at, day) VALUES (?, ?, ?, ?)"),
            { op, type, at, nowDayText() });
    };

    // A slice ends after its time or after this many monuments, whichever comes first.
    constexpr qsizetype kMonumentsPerSlice = 250;
    qsizetype next = 0;
    while (next < monuments.size()) {
        const auto sliceEnd = std::chrono::steady_clock::now() + slices::budget;
        const qsizetype sliceLast = next + kMonumentsPerSlice;
        write(QStringLiteral("BEGIN")); // the temporary tables only: nothing of the store is locked
        try {
            do {
                const NtnlData &monument = monuments.at(next++);
                const QString code = QString::number(monument.monumentCd);
                const QString at = nowTimestampText();
                const bool known = knownMonuments.contains(code);
                knownMonuments.insert(code);
                write(QStringLiteral("INSERT INTO temp.staged_monuments (code, name, type, at, op) "
                                     "VALUES (?, ?, ?, ?, ?)"),
                      { code, monument.monumentName, monument.type, at,
                        known ? kUpdateMonument : kInsertMonument });
                stageLog(known ? kUpdateMonument : kInsertMonument, kMonumentType, at);
                for (const NtnlAmount &fee : monument.ntnlAmt) {
                    const QString feeAt = nowTimestampText();
                    const QPair<QString, QString> key { code, fee.nationality };
                    const bool knownFee = knownFees.contains(key);
                    knownFees.insert(key);
                    write(QStringLiteral("INSERT INTO temp.staged_fees (code, nationality, "
                                         "nationality_code, child, adult, "
                                         "lda, museum, ac, spl, at, op) VALUES (?, ?, ?, ?, ?, ?, "
                                         "?, ?, ?, ?, ?)"),
                          { code, fee.nationality, fee.nationalityCode, fee.childAmount,
                            fee.adultAmount, fee.ldaCharge, fee.museumCharge, fee.additionalCharge,
                            fee.splCharge, feeAt, knownFee ? kUpdateFee : kInsertFee });
                    stageLog(knownFee ? kUpdateFee : kInsertFee, kFeeType, feeAt);
                }
            } while (next < monuments.size() && next < sliceLast
                     && std::chrono::steady_clock::now() < sliceEnd);
            write(QStringLiteral("COMMIT"));
        } catch (...) {
            exec(QStringLiteral("ROLLBACK"));
            throw;
        }
        if (next < monuments.size())
            co_await slices::nextTurn();
    }

    // The whole reply, in one transaction. New rows go in the order of the reply; a row stored
    // already takes the values of its last mention in the reply.
    {
        Transaction transaction(*this);
        logAndPassOn({ kInsertMonument, kMonumentType }, [&] {
            exec(QStringLiteral(
                     "INSERT INTO monuments_dtls (md_mnmt_name, md_mnmt_code, md_mnmt_type, "
                     "md_created_by, "
                     "md_created_at, md_ua_user_name) SELECT name, code, type, 'System', at, ? "
                     "FROM temp.staged_monuments WHERE op = ? ORDER BY seq"),
                 { userName, kInsertMonument });
            exec(
                QStringLiteral(
                    "UPDATE monuments_dtls SET md_created_by = 'System', md_created_at = s.at FROM "
                    "(SELECT code, at, MAX(seq) FROM temp.staged_monuments WHERE op = ? GROUP BY "
                    "code) AS s "
                    "WHERE monuments_dtls.md_mnmt_code = s.code AND monuments_dtls.md_ua_user_name "
                    "= ?"),
                { kUpdateMonument, userName });
        });
        logAndPassOn({ kInsertFee, kFeeType }, [&] {
            exec(QStringLiteral(
                     "INSERT INTO fees_mstr (fm_nationality, fm_nationality_code, fm_child_amount, "
                     "fm_adult_amount, fm_lda_chrgs, fm_museum_chrgs, fm_ac_chrgs, fm_spl_chrgs, "
                     "fm_created_by, "
                     "fm_created_at, fm_mnmt_code, fm_ua_user_name) SELECT nationality, "
                     "nationality_code, child, "
                     "adult, lda, museum, ac, spl, 'System', at, code, ? FROM temp.staged_fees "
                     "WHERE op = ? "
                     "ORDER BY seq"),
                 { userName, kInsertFee });
            exec(QStringLiteral(
                     "UPDATE fees_mstr SET fm_nationality = s.nationality, fm_nationality_code = "
                     "s.nationality_code, fm_child_amount = s.child, fm_adult_amount = s.adult, "
                     "fm_lda_chrgs = "
                     "s.lda, fm_museum_chrgs = s.museum, fm_ac_chrgs = s.ac, fm_spl_chrgs = s.spl, "
                     "fm_created_by = 'System', fm_created_at = s.at, fm_mnmt_code = s.code, "
                     "fm_ua_user_name = ? "
                     "FROM (SELECT code, nationality, nationality_code, child, adult, lda, museum, "
                     "ac, spl, at, MAX(seq) "
                     "FROM temp.staged_fees WHERE op = ? GROUP BY code, nationality) AS s "
                     "WHERE fees_mstr.fm_mnmt_code = s.code AND fees_mstr.fm_nationality = "
                     "s.nationality"),
                 { userName, kUpdateFee });
        });
        // The log rows as each row's own "Success" row would have been written.
        exec(QLatin1String(logInsert)
             + QLatin1String(
                 "SELECT 'windows', 'DATABASE', type, at, '', op, '', '', '', 'Success', day "
                 "FROM temp.staged_logs ORDER BY seq"));
        transaction.commit();
    }
    clearStage();
}
