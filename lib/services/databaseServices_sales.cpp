/*
 * Looks up monuments, fees and tickets, and stores orders, their tickets and later changes of an
 * order's status. Each method does its work inside logAndPassOn, under an entry that names the
 * operation. The two inserts hand it a success text, while the status change logs its success
 * itself, inside its transaction. An order is stored with the code and type found through its
 * monument's name. Tickets refer to the order by its number, which is also how they are read back.
 */
#include "models/booking_model.h"
#include "services/activityLog.h"
#include "services/databaseServices.h"
#include "utils/textFormats.h"

#include <QSqlDatabase>
#include <QSqlQuery>

using activity_log::logAndPassOn;

namespace {
const QString kSuccess = QStringLiteral("Success");
// Shared by both monument queries, so that a Monuments record is filled from the same columns
// whichever way it is looked up.
const char *const kMonumentColumns = "md_mnmt_code, md_mnmt_name, md_mnmt_type";
}

QList<Monuments> DatabaseService::getMonumentData(const QString &userName)
{
    return logAndPassOn(
        { QStringLiteral("Fetch Monuments List"), QStringLiteral("Monument") }, [&] {
            // Only the fixed column list is put in with arg. The user name is bound as a value, so
            // quotes or percent signs in it cannot change the statement.
            return readRecords<Monuments>(
                query(QStringLiteral("SELECT %1 FROM monuments_dtls WHERE md_ua_user_name = ?")
                          .arg(QLatin1String(kMonumentColumns)),
                      { userName }));
        });
}

QList<NtnlAmt> DatabaseService::getAllFeesDataOfParticularMonument(const QString &monumentCode)
{
    return logAndPassOn(
        { QStringLiteral("Fetch all fees Data of particular Monument"),
          QStringLiteral("Fees DATA") },
        [&] {
            return readRecords<NtnlAmt>(
                query(QStringLiteral("SELECT fm_nationality, fm_nationality_code, fm_adult_amount, "
                                     "fm_child_amount, fm_museum_chrgs, fm_lda_chrgs, fm_ac_chrgs, "
                                     "fm_spl_chrgs FROM fees_mstr WHERE fm_mnmt_code = ?"),
                      { monumentCode }));
        });
}

Monuments DatabaseService::getMonumentDataByMonumentName(const QString &monumentName)
{
    return logAndPassOn(
        { QStringLiteral("Fetch Monuments Data by monumentName"), QStringLiteral("Monument") },
        [&] {
            // If several rows carry the name, the first one read is taken.
            std::optional<Monuments> monument = readFirst<Monuments>(
                query(QStringLiteral("SELECT %1 FROM monuments_dtls WHERE md_mnmt_name = ?")
                          .arg(QLatin1String(kMonumentColumns)),
                      { monumentName }));
            // An unknown name throws instead of giving an empty record, so insertOrderDetails
            // stops before its INSERT and no order is stored without a monument.
            if (!monument)
                throw DatabaseError("No monument named " + monumentName.toStdString());
            return *monument;
        });
}

qint64 DatabaseService::insertOrderDetails(const NewOrder &order)
{
    return logAndPassOn(
        { QStringLiteral("Insert Order Details."), QStringLiteral("Order Data") },
        [&] {
            // Comes before the INSERT, which needs the table to exist.
            ensureTable(database(), QStringLiteral("order_mstr"));
            // This lookup is a logged operation of its own, so its entry is separate from that of
            // the order.
            const Monuments monument = getMonumentDataByMonumentName(order.monumentName);
            // Values go by position: the first 17 fill the columns up to om_spl_fee, three columns
            // are literals, and the 18th value is om_created_at. The fees run msm, ac, lda, spl
            // here but msm, lda, ac, spl in insertTicketDetails, so the lists cannot be copied
            // across. The empty om_sync_status leaves the order waiting for recordSyncBatch, which
            // picks whatever is not 'True'.
            return write(
                QStringLiteral(
                    "INSERT INTO order_mstr (om_userid, om_order_no, om_counter_name, "
                    "om_mnmt_code, "
                    "om_mnmt_type, om_booked_date, om_nationality, om_nationality_code, "
                    "om_adult_count, om_child_count, om_amount, om_payment_method, om_zor_amt, "
                    "om_msm_fee, om_ac_fee, om_lda_fee, om_spl_fee, om_status, om_sync_status, "
                    "om_created_by, om_created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                    "?, ?, ?, ?, 'QRGENERATED', '', 'System', ?)"),
                { order.userName, order.orderNo, order.counterName, monument.monumentCode,
                  monument.monumentType, nowDayText(), order.visitorType, order.nationalityCode,
                  order.adults, order.children, order.totals.orderTotal, order.paymentMethod,
                  order.totals.baseAmount, order.totals.msmTotal, order.totals.acTotal,
                  order.totals.ldaTotal, order.totals.splTotal, nowTimestampText() });
        },
        kSuccess);
}

// Stores one ticket, tied to its order by number alone; the order is not looked up here. The
// booking day is the day of the insert, not a value from the caller.
qint64 DatabaseService::insertTicketDetails(const NewTicket &ticket)
{
    return logAndPassOn(
        { QStringLiteral("Insert Tickets Details."), QStringLiteral("Ticket Data") },
        [&] {
            ensureTable(database(), QStringLiteral("ticket_mstr"));
            return write(
                QStringLiteral(
                    "INSERT INTO ticket_mstr (tm_ticket_no, tm_type, tm_om_order_no, tm_zor_fee, "
                    "tm_msm_fee, tm_lda_fee, tm_ac_fee, tm_spl_fee, tm_total_fee, tm_booking_date, "
                    "tm_created_by, tm_created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'System', "
                    "?)"),
                { ticket.ticketNo, ticket.ticketType, ticket.orderNo, ticket.basePrice,
                  ticket.msmFee, ticket.ldaFee, ticket.acFee, ticket.splFee, ticket.total,
                  nowDayText(), nowTimestampText() });
        },
        kSuccess);
}

// The statement asks for no order of rows, so callers should not rely on one; getOrderTickets is
// the query that sorts by tm_id.
QList<TicketsList> DatabaseService::getTicketsList(const QString &orderNo)
{
    return logAndPassOn(
        { QStringLiteral("Fetch Tickets Details."), QStringLiteral("Ticket Data") }, [&] {
            return readRecords<TicketsList>(query(
                QStringLiteral("SELECT tm_ticket_no, tm_type, tm_created_at, tm_om_order_no, "
                               "tm_zor_fee, tm_ac_fee, "
                               "tm_lda_fee, tm_msm_fee, tm_spl_fee, tm_total_fee FROM ticket_mstr "
                               "WHERE tm_om_order_no = ?"),
                { orderNo }));
        });
}

// Changes the order's row only, together with who did it, when and why; the rows in ticket_mstr
// are not touched.
void DatabaseService::updateTicketStatus(const QString &orderNo, const QString &status,
                                         const QString &userName, const QString &reason)
{
    const activity_log::Entry entry { QStringLiteral("Fetch Ticket Data"),
                                      QStringLiteral("Ticket Data") };
    logAndPassOn(entry, [&] {
        // The change and its success row land together: a change the operator is told failed
        // (and may choose again) has not happened, also when the power goes between the two.
        Transaction transaction(*this);
        write(QStringLiteral(
                  "UPDATE order_mstr SET om_status = ?, om_updated_by = ?, om_updated_at = ?, "
                  "om_cancellation_reason = ? WHERE om_order_no = ?"),
              { status, userName, nowTimestampText(), reason, orderNo });
        // Logged here and not through the success argument of logAndPassOn, which comes into play
        // only after the lambda has returned and the transaction has been committed.
        activity_log::logSuccess(entry, kSuccess);
        transaction.commit();
    });
}

int DatabaseService::getTicketCount()
{
    return logAndPassOn({ QStringLiteral("Fetch Ticket Count"), QStringLiteral("MASTER") }, [&] {
        // The day must be made by nowDayText, as in insertTicketDetails, because the two are
        // compared for equality. A different format on either side would give a count of 0.
        QSqlQuery query
            = exec(QStringLiteral("SELECT COUNT(*) FROM ticket_mstr WHERE tm_booking_date = ?"),
                   { nowDayText() });
        // COUNT(*) gives one row even on a day without tickets, so the fallback only covers a
        // query that yields no row at all.
        return query.next() ? query.value(0).toInt() : 0;
    });
}
