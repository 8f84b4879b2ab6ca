#pragma once

// What must hold of a counter's store after any cut, and of the service after a clean upload run.
// Each check returns the faults it found, as text, so a failing iteration says what broke.

#include "services/databaseServices.h"
#include "support/testEnv.h"

#include <QHash>
#include <QPair>
#include <QSet>
#include <QStringList>

namespace reliab {

// The first few items, and how many more there are.
inline QString listed(const QStringList &items, const QString &separator = QStringLiteral(" "))
{
    constexpr int shown = 20;
    return items.size() <= shown ? items.join(separator)
                                 : items.mid(0, shown).join(separator)
            + QStringLiteral(" ... and %1 more").arg(items.size() - shown);
}

inline QStringList column(const RawDb &db, const QString &sql)
{
    QStringList out;
    for (const RawDb::Row &row : db.query(sql))
        out << row.at(0).toString();
    return out;
}

// The store opens through the program, is sound, every order has exactly its tickets, no ticket
// is orphaned, no order number is used twice, and every order in `sold` (reported as committed)
// is there. Leaves the program's connection closed.
inline QStringList storeFaults(const QString &dbFile, const QSet<QString> &sold = {})
{
    QStringList faults;
    DatabaseService &db = DatabaseService::instance();
    db.close();
    try {
        db.initializeDatabase();
    } catch (const std::exception &e) {
        faults << QStringLiteral("the store does not open: ") + QString::fromUtf8(e.what());
    }
    db.close();
    if (!faults.isEmpty())
        return faults;

    const RawDb raw(dbFile);
    const QStringList integrity = column(raw, QStringLiteral("PRAGMA integrity_check"));
    if (integrity != QStringList { QStringLiteral("ok") })
        faults << QStringLiteral("integrity_check: ") + integrity.join(QStringLiteral("; "));
    const QStringList wrongTickets = column(
        raw,
        QStringLiteral(
            "SELECT om_order_no FROM order_mstr o WHERE om_adult_count != (SELECT count(*) FROM "
            "ticket_mstr WHERE tm_om_order_no = o.om_order_no AND tm_type = 'ADULT') OR "
            "om_child_count != (SELECT count(*) FROM ticket_mstr WHERE tm_om_order_no = "
            "o.om_order_no AND tm_type = 'CHILD')"));
    if (!wrongTickets.isEmpty())
        faults << QStringLiteral("orders without exactly their tickets: ") + listed(wrongTickets);
    const QStringList orphans
        = column(raw,
                 QStringLiteral("SELECT tm_ticket_no FROM ticket_mstr t WHERE NOT EXISTS "
                                "(SELECT 1 FROM order_mstr WHERE om_order_no = "
                                "t.tm_om_order_no)"));
    if (!orphans.isEmpty())
        faults << QStringLiteral("orphaned tickets: ") + listed(orphans);
    const QStringList twice = column(
        raw,
        QStringLiteral(
            "SELECT om_order_no FROM order_mstr GROUP BY om_order_no HAVING count(*) > 1"));
    if (!twice.isEmpty())
        faults << QStringLiteral("order numbers used twice: ") + listed(twice);
    const QStringList stored = column(raw, QStringLiteral("SELECT om_order_no FROM order_mstr"));
    const QSet<QString> storedSet(stored.begin(), stored.end());
    QStringList lost;
    for (const QString &orderNo : sold)
        if (!storedSet.contains(orderNo))
            lost << orderNo;
    if (!lost.isEmpty())
        faults << QStringLiteral("committed orders lost: ") + listed(lost);
    return faults;
}

// After a clean upload run: every order is marked sent and sits in exactly one batch, every
// batch is "Success", and the service holds each order once, from the batch the counter recorded,
// with as many tickets as the counter holds.
inline QStringList uploadFaults(const QString &dbFile, const QString &serviceOrdersFile)
{
    QStringList faults;
    const RawDb raw(dbFile);
    const QStringList unmarked = column(
        raw,
        QStringLiteral("SELECT om_order_no FROM order_mstr WHERE om_sync_status IS NOT 'True'"));
    if (!unmarked.isEmpty())
        faults << QStringLiteral("orders not marked sent: ") + listed(unmarked);
    const QStringList notInOneBatch = column(
        raw,
        QStringLiteral(
            "SELECT om_order_no FROM order_mstr o WHERE (SELECT count(*) FROM sync_mstr WHERE "
            "sm_ticket_id = o.om_order_no) != 1"));
    if (!notInOneBatch.isEmpty())
        faults << QStringLiteral("orders not in exactly one batch: ") + listed(notInOneBatch);
    const QStringList notAccepted = column(
        raw,
        QStringLiteral("SELECT DISTINCT sm_btch_id || ' ' || sm_sync_status FROM sync_mstr WHERE "
                       "sm_sync_status IS NOT 'Success'"));
    if (!notAccepted.isEmpty())
        faults << QStringLiteral("batches not accepted: ")
                + listed(notAccepted, QStringLiteral(", "));

    QHash<QString, QPair<QString, int>> local; // order -> batch, tickets
    for (const RawDb::Row &row : raw.query(QStringLiteral(
             "SELECT om_order_no, (SELECT sm_btch_id FROM sync_mstr WHERE sm_ticket_id = "
             "o.om_order_no), (SELECT count(*) FROM ticket_mstr WHERE tm_om_order_no = "
             "o.om_order_no) FROM order_mstr o")))
        local.insert(row.at(0).toString(), { row.at(1).toString(), row.at(2).toInt() });

    const RawDb service(serviceOrdersFile);
    QSet<QString> held;
    QStringList wrong;
    for (const RawDb::Row &row :
         service.query(QStringLiteral("SELECT order_no, batch_id, json_array_length(order_json, "
                                      "'$.tickets') FROM uploaded_orders"))) {
        const QString orderNo = row.at(0).toString();
        held.insert(orderNo);
        const auto it = local.constFind(orderNo);
        if (it == local.constEnd())
            wrong << orderNo + QStringLiteral(" (not the counter's)");
        else if (it->first != row.at(1).toString() || it->second != row.at(2).toInt())
            wrong << QStringLiteral("%1 (batch %2, %3 tickets; the counter has %4, %5)")
                         .arg(orderNo, row.at(1).toString(), row.at(2).toString(), it->first)
                         .arg(it->second);
    }
    if (!wrong.isEmpty())
        faults << QStringLiteral("service copies that differ: ")
                + listed(wrong, QStringLiteral(", "));
    QStringList missing;
    for (auto it = local.constBegin(); it != local.constEnd(); ++it)
        if (!held.contains(it.key()))
            missing << it.key();
    if (!missing.isEmpty())
        faults << QStringLiteral("orders the service lacks: ") + listed(missing);
    return faults;
}

} // namespace reliab
