/*
 * Gathers orders waiting for upload into batches in sync_mstr and reads those batches back for
 * sending. recordSyncBatch drives the first half: in one transaction it picks waiting orders,
 * copies each into the batch and marks it 'True' in order_mstr. That mark therefore means
 * "recorded in a batch", not "sent"; how the upload went is kept per batch in sm_sync_status. For
 * sending, the ids of unsent batches are listed, getSyncBatch puts each one together with its
 * tickets and cancellation reasons, and updateSyncMasterStatus stores the outcome.
 */
#include "models/sync_model.h"
#include "services/activityLog.h"
#include "services/databaseServices.h"
#include "utils/textFormats.h"

#include <QSqlDatabase>
#include <QSqlQuery>

using activity_log::logAndPassOn;

namespace {
const QString kSuccess = QStringLiteral("Success");

// Replaces only NULL: an empty text or a 0 is a stored value and goes through unchanged.
QVariant orText(const QVariant &v, const QString &fallback)
{
    return v.isNull() ? QVariant(fallback) : v;
}
} // namespace

void DatabaseService::insertSyncDataFromTicket(const QString &batchId, const QString &orderNo)
{
    logAndPassOn(
        { QStringLiteral("insertSyncDataFromTicket"), QStringLiteral("Sync") },
        [&] {
            ensureTable(database(), QStringLiteral("sync_mstr"));
            // The order's columns the batch row copies, read straight from the statement.
            SqlCursor order
                = query(QStringLiteral(
                            "SELECT om_userid, om_counter_name, om_mnmt_code, om_booked_date, "
                            "om_nationality, om_nationality_code, om_adult_count, om_child_count, "
                            "om_amount, om_payment_method, om_status, om_created_by, om_created_at "
                            "FROM order_mstr WHERE om_order_no = ?"),
                        { orderNo });
            // Without such an order no batch row is written and nothing is thrown. recordSyncBatch
            // passes numbers it picked in the same transaction, so there the row is found.
            if (!order.next())
                return;
            // Reads by column name, so the order of the SELECT list does not matter. The cursor
            // must stay on its row until the value list below is built.
            auto col = [&](const char *name) { return row_fields::valueOrNull(order, name); };
            const QVariant zero = 0;
            // The first 13 values fill the columns up to sm_ticket_status, and the last four go
            // around the literals 'New' and 'System'. sm_ticket_id receives the order number, not
            // a ticket number. 'New' makes the row count as pending in countPendingSync.
            write(
                QStringLiteral(
                    "INSERT INTO sync_mstr (sm_btch_id, sm_ticket_id, sm_user_id, sm_counter_name, "
                    "sm_mnmt_code, sm_booked_date, sm_nationality, sm_nationality_code, "
                    "sm_adult_count, "
                    "sm_child_count, sm_amount, sm_payment_method, sm_ticket_status, "
                    "sm_sync_status, "
                    "sm_sync_at, sm_created_by, sm_created_at, sm_updated_by, sm_updated_at) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'New', ?, ?, ?, 'System', ?)"),
                { batchId, orderNo, orText(col("om_userid"), ""),
                  orText(col("om_counter_name"), ""), orText(col("om_mnmt_code"), ""),
                  orText(col("om_booked_date"), nowIsoTimestampText()),
                  orText(col("om_nationality"), "Unknown"),
                  orText(col("om_nationality_code"), "Unknown"),
                  col("om_adult_count").isNull() ? zero : col("om_adult_count"),
                  col("om_child_count").isNull() ? zero : col("om_child_count"),
                  col("om_amount").isNull() ? QVariant(0.0) : col("om_amount"),
                  orText(col("om_payment_method"), "Unknown"), orText(col("om_status"), "Pending"),
                  nowIsoTimestampText(), orText(col("om_created_by"), "System"),
                  orText(col("om_created_at"), nowIsoTimestampText()), nowIsoTimestampText() });
        },
        kSuccess);
}

// Both the user and the number must match for the mark to be set, so the caller should pass the
// pair as it stands in the order's row; recordSyncBatch reads the two together.
void DatabaseService::updateSyncStatus(const QString &userId, const QString &orderNo)
{
    logAndPassOn(
        { QStringLiteral("Update Sync Status"), QStringLiteral("Sync") },
        [&] {
            // "+" keeps SQLite on the order-number index: through the user's index it would
            // walk every order of that operator for each one marked.
            write(QStringLiteral("UPDATE order_mstr SET om_sync_status = 'True' WHERE +om_userid = "
                                 "? AND om_order_no = ?"),
                  { userId, orderNo });
        },
        kSuccess);
}

void DatabaseService::updateSyncMasterStatus(const QString &batchId, const QString &status)
{
    const activity_log::Entry entry { QStringLiteral("updateSyncMasterStatus"),
                                      QStringLiteral("Sync") };
    logAndPassOn(entry, [&] {
        // The mark and its success row land together, as updateTicketStatus does.
        Transaction transaction(*this);
        // Sets one status on all orders of the batch. 'Fail', 'New' and 'Refused' keep them in the
        // pending count; another status takes them out of it.
        write(QStringLiteral("UPDATE sync_mstr SET sm_sync_status = ? WHERE sm_btch_id = ?"),
              { status, batchId });
        activity_log::logSuccess(entry, kSuccess);
        transaction.commit();
    });
}

// Records up to `limit` waiting orders under batchId and returns how many, 0 when none wait. The
// id should be new: rows are only added, so a used one would mix these orders into the earlier
// batch.
int DatabaseService::recordSyncBatch(const QString &batchId, int limit)
{
    // Each order's two writes log their own failure; any other failure (the transaction, the
    // pick) is logged here, after the transaction, ended with the try block, has rolled back.
    bool orderWriting = false;
    try {
        // The batch's rows and its orders' marks land together: a cut leaves either a whole
        // recorded batch (sent by the next run) or orders still waiting for one.
        Transaction transaction(*this);
        // The condition as idx_om_unsynced spells it, so the pick reads only orders still waiting.
        struct Waiting
        {
            QString orderNo;
            QString userId;
        };
        // Read whole before anything is written: the marks below change the very rows the pick
        // reads through its index.
        QList<Waiting> orders;
        {
            // The inner block closes this cursor before the writes begin. NULL needs its own test
            // because in SQL NULL != 'True' is not true. The lowest om_id goes first: with 120
            // waiting and a limit of 50, three runs record 50, 50 and 20.
            SqlCursor pick = query(
                QStringLiteral(
                    "SELECT om_order_no, om_userid FROM order_mstr WHERE om_sync_status IS NULL OR "
                    "om_sync_status != 'True' ORDER BY om_id LIMIT ?"),
                { limit });
            while (pick.next()) {
                const QVariant orderNo = pick.value(0);
                const QVariant userId = pick.value(1);
                // One such order fails the whole pick, before anything is written. Turned into
                // text, a NULL would become an empty string that updateSyncStatus cannot match, so
                // the order would stay unmarked and be picked again on each run.
                if (orderNo.typeId() != QMetaType::QString || userId.typeId() != QMetaType::QString
                    || orderNo.isNull() || userId.isNull())
                    throw DatabaseError("An order to upload has no order number or user");
                orders.append({ orderNo.toString(), userId.toString() });
            }
        }
        for (const Waiting &order : orders) {
            // Set around the two calls that log for themselves. If either throws, the flag is
            // still true and the handler below adds no second entry; a failing commit comes after
            // it is cleared and is logged there.
            orderWriting = true;
            insertSyncDataFromTicket(batchId, order.orderNo);
            updateSyncStatus(order.userId, order.orderNo);
            orderWriting = false;
        }
        transaction.commit();
        return int(orders.size());
    } catch (const std::exception &e) {
        if (!orderWriting)
            activity_log::record(*this,
                                 { .error = activity_log::failureText(e),
                                   .module = activity_log::databaseModule(),
                                   .operation = QStringLiteral("recordSyncBatch"),
                                   .type = QStringLiteral("Sync") });
        // The exception goes on to the caller in both cases, so a failed run cannot be taken for
        // one that found 0 orders.
        throw;
    }
}

// DISTINCT gives a batch once however many orders it holds. The three statuses are the ones
// countPendingSync spells out in its own statement, so a change to one list belongs in the other
// too.
QStringList DatabaseService::getUnsentBatchIds()
{
    QStringList ids;
    for (const QVariantMap &row :
         rows(QStringLiteral("SELECT DISTINCT sm_btch_id FROM sync_mstr WHERE sm_sync_status "
                             "IN (?, ?, ?) ORDER BY sm_id"),
              { sync_status::fail, sync_status::newBatch, sync_status::refused }))
        ids.append(row.value(QStringLiteral("sm_btch_id")).toString());
    return ids;
}

// Gives the orders in the sequence they were recorded, without tickets or cancellation reasons;
// getSyncBatch adds those.
QList<SyncBatchOrder> DatabaseService::getSyncBatchRows(const QString &batchId)
{
    return readRecords<SyncBatchOrder>(
        query(QStringLiteral(
                  "SELECT sm_ticket_id, sm_user_id, sm_counter_name, sm_mnmt_code, sm_booked_date, "
                  "sm_nationality, sm_nationality_code, sm_adult_count, sm_child_count, sm_amount, "
                  "sm_payment_method, sm_ticket_status, sm_sync_status, sm_sync_at FROM sync_mstr "
                  "WHERE sm_btch_id = ? ORDER BY sm_id"),
              { batchId }));
}

QList<SyncBatchTicket> DatabaseService::getOrderTickets(const QString &orderNo)
{
    return readRecords<SyncBatchTicket>(
        query(QStringLiteral("SELECT tm_ticket_no, tm_type FROM ticket_mstr WHERE tm_om_order_no = "
                             "? ORDER BY tm_id"),
              { orderNo }));
}

QList<SyncBatchOrder> DatabaseService::getSyncBatch(const QString &batchId)
{
    QList<SyncBatchOrder> orders = getSyncBatchRows(batchId);
    // Tickets and reasons are read from their own tables at this moment, while the other fields
    // are the copy made when the batch was recorded. Each order costs two more queries, so a batch
    // of 50 takes 101.
    for (SyncBatchOrder &order : orders) {
        order.tickets = getOrderTickets(order.orderNo);
        order.cancellationReason = getCancellationReason(order.orderNo);
    }
    return orders;
}

QString DatabaseService::getCancellationReason(const QString &orderNo)
{
    const auto row = firstRow(
        QStringLiteral("SELECT om_cancellation_reason FROM order_mstr WHERE om_order_no = ?"),
        { orderNo });
    // An unknown order and one without a reason both give an empty string, so callers cannot tell
    // them apart.
    return row ? row->value(QStringLiteral("om_cancellation_reason")).toString() : QString();
}

// Adds recorded but unsent orders to those not yet in a batch. Since recordSyncBatch writes the
// batch row and the mark together, an order moves from the second count to the first and is not
// counted twice: 3 unsent and 2 waiting give 5, and still 5 once the 2 are recorded.
int DatabaseService::countPendingSync()
{
    const auto row = firstRow(QStringLiteral(
        "SELECT (SELECT count(*) FROM sync_mstr WHERE sm_sync_status IN ('Fail', 'New', "
        "'Refused')) + (SELECT count(*) FROM order_mstr WHERE om_sync_status IS NULL OR "
        "om_sync_status != 'True') AS pending"));
    return row ? row->value(QStringLiteral("pending")).toInt() : 0;
}
