#include "models/booking_model.h"
#include "services/activityLog.h"
#include "services/databaseServices.h"
#include "utils/textFormats.h"

using activity_log::logAndPassOn;

namespace {
const QString kSuccess = QStringLiteral("Success");
}

QList<Monuments> DatabaseService::getMonumentData(const QString &userName)
{
    return logAndPassOn({ QStringLiteral("Fetch Monuments List"), QStringLiteral("Monument") }, [&] {
        QList<Monuments> monuments;
        for (const QVariantMap &row : rows(QStringLiteral("SELECT * FROM monuments_dtls WHERE md_ua_user_name = ?"),
                                           { userName }))
            monuments.append(Monuments::fromJson(row));
        return monuments;
    });
}

QList<NtnlAmt> DatabaseService::getAllFeesDataOfParticularMonument(const QString &monumentCode)
{
    return logAndPassOn({ QStringLiteral("Fetch all fees Data of particular Monument"), QStringLiteral("Fees DATA") },
                        [&] {
                            QList<NtnlAmt> fees;
                            for (const QVariantMap &row :
                                 rows(QStringLiteral("SELECT * FROM fees_mstr WHERE fm_mnmt_code = ?"), { monumentCode }))
                                fees.append(NtnlAmt::fromJson(row));
                            return fees;
                        });
}

Monuments DatabaseService::getMonumentDataByMonumentName(const QString &monumentName)
{
    return logAndPassOn({ QStringLiteral("Fetch Monuments Data by monumentName"), QStringLiteral("Monument") }, [&] {
        const auto row = firstRow(QStringLiteral("SELECT * FROM monuments_dtls WHERE md_mnmt_name = ?"), { monumentName });
        if (!row)
            throw DatabaseError("No monument named " + monumentName.toStdString());
        return Monuments::fromJson(*row);
    });
}

qint64 DatabaseService::insertOrderDetails(qint64 adultCount, qint64 baseAmount, qint64 childCount,
                                           const QString &counterName, const QString &monumentName, double acTotal,
                                           double ldaTotal, double msmTotal, double splTotal, double orderTotal,
                                           const QString &visitorType, qint64 nationalityCode, const QString &orderNo,
                                           const QString &paymentMethod, const QString &userName)
{
    return logAndPassOn(
            { QStringLiteral("Insert Order Details."), QStringLiteral("Order Data") },
            [&] {
                ensureTable(database(), QStringLiteral("order_mstr"));
                const Monuments monument = getMonumentDataByMonumentName(monumentName);
                return write(
                        QStringLiteral("INSERT INTO order_mstr (om_userid, om_order_no, om_counter_name, om_mnmt_code, "
                                       "om_mnmt_type, om_booked_date, om_nationality, om_nationality_code, "
                                       "om_adult_count, om_child_count, om_amount, om_payment_method, om_zor_amt, "
                                       "om_msm_fee, om_ac_fee, om_lda_fee, om_spl_fee, om_status, om_sync_status, "
                                       "om_created_by, om_created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                                       "?, ?, ?, ?, 'QRGENERATED', '', 'System', ?)"),
                        { userName, orderNo, counterName, monument.monumentCode, monument.monumentType, nowDayText(),
                          visitorType, nationalityCode, adultCount, childCount, orderTotal, paymentMethod, baseAmount,
                          msmTotal, acTotal, ldaTotal, splTotal, nowTimestampText() });
            },
            kSuccess);
}

qint64 DatabaseService::insertTicketDetails(qint64 basePrice, const QString &orderNo, const QString &ticketNo,
                                            const QString &ticketType, double ac, double lda, double msm, double spl,
                                            double ticketTotal)
{
    return logAndPassOn(
            { QStringLiteral("Insert Tickets Details."), QStringLiteral("Ticket Data") },
            [&] {
                ensureTable(database(), QStringLiteral("ticket_mstr"));
                return write(
                        QStringLiteral("INSERT INTO ticket_mstr (tm_ticket_no, tm_type, tm_om_order_no, tm_zor_fee, "
                                       "tm_msm_fee, tm_lda_fee, tm_ac_fee, tm_spl_fee, tm_total_fee, tm_booking_date, "
                                       "tm_created_by, tm_created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'System', ?)"),
                        { ticketNo, ticketType, orderNo, basePrice, msm, lda, ac, spl, ticketTotal, nowDayText(),
                          nowTimestampText() });
            },
            kSuccess);
}

QList<TicketsList> DatabaseService::getTicketsList(const QString &orderNo)
{
    return logAndPassOn({ QStringLiteral("Fetch Tickets Details."), QStringLiteral("Ticket Data") }, [&] {
        QList<TicketsList> tickets;
        for (const QVariantMap &row : rows(QStringLiteral("SELECT * FROM ticket_mstr WHERE tm_om_order_no = ?"), { orderNo }))
            tickets.append(TicketsList::fromJson(row));
        return tickets;
    });
}

void DatabaseService::updateTicketStatus(const QString &orderNo, const QString &status, const QString &userName,
                                         const QString &reason)
{
    logAndPassOn(
            { QStringLiteral("Fetch Ticket Data"), QStringLiteral("Ticket Data") },
            [&] {
                write(QStringLiteral("UPDATE order_mstr SET om_status = ?, om_updated_by = ?, om_updated_at = ?, "
                                    "om_cancellation_reason = ? WHERE om_order_no = ?"),
                     { status, userName, nowTimestampText(), reason, orderNo });
            },
            kSuccess);
}

int DatabaseService::getTicketCount()
{
    return logAndPassOn({ QStringLiteral("Fetch Ticket Count"), QStringLiteral("MASTER") }, [&] {
        QSqlQuery query = exec(QStringLiteral("SELECT COUNT(*) FROM ticket_mstr WHERE tm_booking_date = ?"),
                               { nowDayText() });
        return query.next() ? query.value(0).toInt() : 0;
    });
}
