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
        const auto existing = firstRow(
                QStringLiteral("SELECT md_id FROM monuments_dtls WHERE md_mnmt_code = ? AND md_ua_user_name = ?"),
                { code, userName });
        if (existing) {
            // A known monument keeps its name and type; only its stamp is renewed.
            exec(QStringLiteral("UPDATE monuments_dtls SET md_created_by = 'System', md_created_at = ? "
                                "WHERE md_mnmt_code = ? AND md_ua_user_name = ?"),
                 { nowTimestampText(), code, userName });
            operation = QStringLiteral("Update Monuments details");
        } else {
            exec(QStringLiteral("INSERT INTO monuments_dtls (md_mnmt_name, md_mnmt_code, md_mnmt_type, md_created_by, "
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
            exec(QStringLiteral("UPDATE fees_mstr SET fm_nationality = ?, fm_nationality_code = ?, fm_child_amount = ?, "
                                "fm_adult_amount = ?, fm_lda_chrgs = ?, fm_museum_chrgs = ?, fm_ac_chrgs = ?, "
                                "fm_spl_chrgs = ?, fm_created_by = 'System', fm_created_at = ?, fm_mnmt_code = ?, "
                                "fm_ua_user_name = ? WHERE fm_mnmt_code = ? AND fm_nationality = ?"),
                 { nationality, nationalityCode, childAmount, adultAmount, ldaCharge, museumCharge, additionalCharge,
                   splCharge, nowTimestampText(), code, userName, code, nationality });
            operation = QStringLiteral("Update Fees Data");
        } else {
            exec(QStringLiteral("INSERT INTO fees_mstr (fm_nationality, fm_nationality_code, fm_child_amount, "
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
