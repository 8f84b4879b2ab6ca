#include "models/master_data_model.h"
#include "services/activityLog.h"
#include "services/databaseServices.h"
#include "utils/textFormats.h"

using activity_log::logAndPassOn;

void DatabaseService::insertMonumentData(const QString &code, const QString &name, const QString &type,
                                         const QString &userName)
{
    QString operation = QStringLiteral("Insert Monuments details");
    logAndPassOn({ operation, QStringLiteral("Monument") }, [&] {
        ensureTable(database(), QStringLiteral("monuments_dtls"));
        // Through the statement cache: a reply holds a row per monument and nationality.
        const auto existing = firstRow(
                QStringLiteral("SELECT md_id FROM monuments_dtls WHERE md_mnmt_code = ? AND md_ua_user_name = ?"),
                { code, userName });
        if (existing) {
            // A known monument keeps its name and type; only its stamp is renewed.
            write(QStringLiteral("UPDATE monuments_dtls SET md_created_by = 'System', md_created_at = ? "
                                "WHERE md_mnmt_code = ? AND md_ua_user_name = ?"),
                 { nowTimestampText(), code, userName });
            operation = QStringLiteral("Update Monuments details");
        } else {
            write(QStringLiteral("INSERT INTO monuments_dtls (md_mnmt_name, md_mnmt_code, md_mnmt_type, md_created_by, "
                                "md_created_at, md_ua_user_name) VALUES (?, ?, ?, 'System', ?, ?)"),
                 { name, code, type, nowTimestampText(), userName });
        }
    });
    BaseServices().insertLogs(QString(), QStringLiteral("Success"), QStringLiteral("DATABASE"), operation,
                              QStringLiteral("Monument"), QString());
}

void DatabaseService::insertFeesData(qint64 adultAmount, qint64 childAmount, const QString &code,
                                     const QString &nationality, qint64 nationalityCode, double additionalCharge,
                                     double ldaCharge, double museumCharge, double splCharge, const QString &userName)
{
    QString operation = QStringLiteral("Insert Fees Data");
    logAndPassOn({ operation, QStringLiteral("Fees DATA") }, [&] {
        ensureTable(database(), QStringLiteral("fees_mstr"));
        const auto existing = firstRow(
                QStringLiteral("SELECT fm_id FROM fees_mstr WHERE fm_mnmt_code = ? AND fm_nationality = ?"),
                { code, nationality });
        // Fee rows are shared by every operator of the counter, stamped with the last one who downloaded them.
        if (existing) {
            write(QStringLiteral("UPDATE fees_mstr SET fm_nationality = ?, fm_nationality_code = ?, fm_child_amount = ?, "
                                "fm_adult_amount = ?, fm_lda_chrgs = ?, fm_museum_chrgs = ?, fm_ac_chrgs = ?, "
                                "fm_spl_chrgs = ?, fm_created_by = 'System', fm_created_at = ?, fm_mnmt_code = ?, "
                                "fm_ua_user_name = ? WHERE fm_mnmt_code = ? AND fm_nationality = ?"),
                 { nationality, nationalityCode, childAmount, adultAmount, ldaCharge, museumCharge, additionalCharge,
                   splCharge, nowTimestampText(), code, userName, code, nationality });
            operation = QStringLiteral("Update Fees Data");
        } else {
            write(QStringLiteral("INSERT INTO fees_mstr (fm_nationality, fm_nationality_code, fm_child_amount, "
                                "fm_adult_amount, fm_lda_chrgs, fm_museum_chrgs, fm_ac_chrgs, fm_spl_chrgs, "
                                "fm_created_by, fm_created_at, fm_mnmt_code, fm_ua_user_name) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'System', ?, ?, ?)"),
                 { nationality, nationalityCode, childAmount, adultAmount, ldaCharge, museumCharge, additionalCharge,
                   splCharge, nowTimestampText(), code, userName });
        }
    });
    BaseServices().insertLogs(QString(), QStringLiteral("Success"), QStringLiteral("DATABASE"), operation,
                              QStringLiteral("Fees DATA"), QString());
}

void DatabaseService::deleteFeesData(const QString &code)
{
    logAndPassOn({ QStringLiteral("Delete Fees Data."), QStringLiteral("Fees DATA") },
                 [&] { exec(QStringLiteral("DELETE FROM fees_mstr WHERE fm_mnmt_code = ?"), { code }); });
}

void DatabaseService::storeMasterData(const QList<NtnlData> &monuments, const QString &userName)
{
    // One transaction: the rows are written to the disk once, not once each, and a reply cut by a
    // failure leaves the fee tables as they were. It runs in one piece: with one connection, the
    // statements of anything the event loop ran in a pause would join this transaction (and a
    // sale's own BEGIN would fail), so there is no yielding in the middle.
    Transaction transaction(*this);
    for (const NtnlData &monument : monuments) {
        const QString code = QString::number(monument.monumentCd);
        insertMonumentData(code, monument.monumentName, monument.type, userName);
        for (const NtnlAmount &fee : monument.ntnlAmt)
            insertFeesData(fee.adultAmount, fee.childAmount, code, fee.nationality, fee.nationalityCode,
                           fee.additionalCharge, fee.ldaCharge, fee.museumCharge, fee.splCharge, userName);
    }
    transaction.commit();
}
