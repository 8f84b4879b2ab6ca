/*
 * Fills a benchmark database with days of synthetic orders, tickets, sync, audit and activity-log
 * rows, and returns how many it wrote. It first performs a few real sales and a printing through
 * the program's services on a scratch database, to learn which activity-log rows they leave. That
 * database is deleted, the schema is created afresh, and the bulk rows go in through prepared
 * statements in one transaction, with the recorded log rows replayed for the orders. Both phases
 * use liveFile(), so recording must finish before generation starts. DatabaseService is closed
 * before a Raw connection opens the same file.
 */
#include "generate.h"

#include "benchSupport.h"
#include "platform/paths.h"
#include "services/bookingService.h"
#include "services/databaseServices.h"
#include "testing/fakeClock.h"

#include <QDir>
#include <array>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

namespace {

    // A prefix followed by a number ("op" 3 -> "op3"). Built by appending: GCC 12's -Wrestrict
    // misfires at -O3 on a literal added in front of a std::string.
    std::string numbered(const char *prefix, long long n)
    {
        std::string text(prefix);
        text += std::to_string(n);
        return text;
    }

    // One activity-log row as the program wrote it; al_when and al_date are set per order.
    using LogRow
        = std::array<std::string, 8>; // system, module, type, who, op, error, msg, (unused)

    // The caller owns the returned statement and must finalize it. The -1 length makes SQLite read
    // the SQL up to its terminating NUL.
    void prepare(sqlite3 *db, const char *sql, sqlite3_stmt **stmt)
    {
        if (sqlite3_prepare_v2(db, sql, -1, stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    }

    // Suits statements that return no rows, since a row result would throw as well. The reset
    // makes the statement ready to run again but keeps its bound values, so a parameter that is
    // not bound again carries over to the next row.
    void step(sqlite3 *db, sqlite3_stmt *stmt)
    {
        if (sqlite3_step(stmt) != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(db));
        sqlite3_reset(stmt);
    }

    void addMasterData(Raw &raw)
    {
        // Code '0123' ties the fee row below to this monument and is also the literal in the order
        // and sync inserts.
        raw.exec("INSERT INTO monuments_dtls (md_mnmt_name, md_mnmt_code, md_mnmt_type, "
                 "md_ua_user_name) "
                 "VALUES ('Red Fort', '0123', 'MONUMENT', 'op1')");
        // For an adult the charges add up to 40 + 2 + 5 + 10 + 1 = 58, the total written into the
        // generated tickets.
        raw.exec("INSERT INTO fees_mstr (fm_nationality, fm_nationality_code, fm_child_amount, "
                 "fm_adult_amount, "
                 "fm_lda_chrgs, fm_museum_chrgs, fm_ac_chrgs, fm_spl_chrgs, fm_mnmt_code) "
                 "VALUES ('Indian', 101, 0, 40, 2.0, 5.0, 10.0, 1.0, '0123')");
    }

    // Returns the rows with an id above afterId, oldest first. Take the mark with lastLogId before
    // the action, and the result is what the action logged.
    std::vector<LogRow> logRowsSince(Raw &raw, long long afterId)
    {
        sqlite3_stmt *stmt = nullptr;
        prepare(raw.handle(),
                "SELECT al_system, al_module, al_type, al_who, al_op, al_error, al_msg, al_id FROM "
                "activity_log "
                "WHERE al_id > ? ORDER BY al_id",
                &stmt);
        sqlite3_bind_int64(stmt, 1, afterId);
        std::vector<LogRow> rows;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            LogRow row;
            // Seven text columns are copied. al_id comes eighth and is not read, so the last
            // element of the array stays empty.
            for (int c = 0; c < 7; ++c)
                row[c] = columnText(stmt, c);
            rows.push_back(row);
        }
        sqlite3_finalize(stmt);
        return rows;
    }

    long long lastLogId(Raw &raw)
    {
        sqlite3_stmt *stmt = nullptr;
        // An aggregate query yields one row even for an empty table, so a single step is enough.
        // An empty log gives 0.
        prepare(raw.handle(), "SELECT coalesce(max(al_id), 0) FROM activity_log", &stmt);
        sqlite3_step(stmt);
        const long long id = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        return id;
    }

    // Log rows kept as templates: a sale of one adult and one child, a sale of two adults and one
    // child, and the change of an order to PRINTED.
    struct SaleLogs
    {
        std::vector<LogRow> sale2;
        std::vector<LogRow> sale3;
        std::vector<LogRow> printed;
    };

    // Runs real sales (2 and 3 tickets) and a printing on a scratch store and keeps the
    // activity-log rows each wrote.
    SaleLogs recordSaleLogs()
    {
        // The service is closed before its files are removed, then opened once to create the
        // schema and closed again so that Raw can add the master data.
        DatabaseService::instance().close();
        removeDatabaseFiles(liveFile());
        DatabaseService::instance().initializeDatabase();
        DatabaseService::instance().close();
        {
            Raw raw(liveFile());
            addMasterData(raw);
        }
        FakeClock clock(QDateTime(QDate(2024, 6, 1), QTime(10, 0)));
        // Locals are destroyed in reverse order, so the override goes before the clock it was
        // given.
        ClockOverride use(clock);
        BookingState booking(QStringLiteral("op1"));
        // Comes after addMasterData so that the monument row is there to be read.
        booking.fetchMonumentListFromDatabase();

        SaleLogs logs;
        // Makes one sale and returns its log rows with its order number. The id mark is read in an
        // inner scope, so that Raw connection is gone before createOrder runs.
        auto sale = [&](int adults, int children) {
            DatabaseService::instance().close();
            long long before = 0;
            {
                Raw raw(liveFile());
                before = lastLogId(raw);
            }
            booking.adultsText = QString::number(adults);
            booking.childrenText = QString::number(children);
            const auto created = createOrder(booking, QStringLiteral("C1"));
            if (!created)
                throw std::runtime_error("the scratch sale was not written");
            DatabaseService::instance().close();
            Raw raw(liveFile());
            return std::make_pair(logRowsSince(raw, before), created->orderNo);
        };
        logs.sale2 = sale(1, 1).first;
        // The order number of this second sale is kept because the printing below needs an
        // existing order.
        const auto [rows3, orderNo] = sale(2, 1);
        logs.sale3 = rows3;
        long long before = 0;
        {
            Raw raw(liveFile());
            // A fresh mark, taken after the sale, keeps the sale's own rows out of the printing's
            // rows.
            before = lastLogId(raw);
        }
        DatabaseService::instance().updateTicketStatus(orderNo, QStringLiteral("PRINTED"),
                                                       QStringLiteral("op1"));
        DatabaseService::instance().close();
        {
            Raw raw(liveFile());
            logs.printed = logRowsSince(raw, before);
        }
        // Leaves no scratch sales behind for generateStore, which creates its database at the same
        // path.
        removeDatabaseFiles(liveFile());
        return logs;
    }

} // namespace

StoreFigures generateStore(const StoreOptions &options)
{
    // Must come first: the database is reached both through DatabaseService and as
    // Raw(liveFile()), and both have to mean the same file.
    Paths::setOverrides(
        { databasesDir(), workDir().filePath("backups"), workDir().filePath("exports") });
    const SaleLogs saleLogs = recordSaleLogs();

    DatabaseService::instance().initializeDatabase(); // the program's own schema and indexes
    DatabaseService::instance().close();

    StoreFigures figures;
    figures.logRowsSale2 = int(saleLogs.sale2.size());
    figures.logRowsSale3 = int(saleLogs.sale3.size());
    figures.logRowsPrinted = int(saleLogs.printed.size());

    Raw raw(liveFile());
    sqlite3 *h = raw.handle();
    // One transaction spans the whole fill. Without it SQLite would commit after every insert,
    // which is far slower.
    raw.exec("BEGIN");
    addMasterData(raw);
    sqlite3_stmt *order = nullptr, *ticket = nullptr, *sync = nullptr, *audit = nullptr,
                 *log = nullptr;
    // The amounts are literals: 80 + 10 + 20 + 4 + 2 = 116, twice the 58 of one ticket. They do
    // not vary with the number of tickets.
    prepare(
        h,
        "INSERT INTO order_mstr (om_order_no, om_userid, om_counter_name, om_mnmt_code, "
        "om_mnmt_type, "
        "om_booked_date, om_nationality, om_nationality_code, om_adult_count, om_child_count, "
        "om_zor_amt, om_msm_fee, om_ac_fee, om_lda_fee, om_spl_fee, om_amount, om_payment_method, "
        "om_status, om_cancellation_reason, om_sync_status, om_created_by, om_created_at, "
        "om_updated_by, "
        "om_updated_at) "
        "VALUES (?1, ?2, ?3, '0123', ?4, ?5, ?6, ?7, ?8, ?9, 80.0, 10.0, 20.0, 4.0, 2.0, 116.0, "
        "?10, "
        "?11, ?12, ?13, 'System', ?14, ?15, ?16)",
        &order);
    prepare(h,
            "INSERT INTO ticket_mstr (tm_ticket_no, tm_type, tm_zor_fee, tm_msm_fee, tm_spl_fee, "
            "tm_lda_fee, tm_ac_fee, tm_total_fee, tm_booking_date, tm_created_at, tm_created_by, "
            "tm_om_order_no) VALUES (?1, ?2, 40, 5.0, 1.0, 2.0, 10.0, 58.0, ?3, ?4, 'System', ?5)",
            &ticket);
    // ?12 appears twice, so the sync time also serves as the update time.
    prepare(h,
            "INSERT INTO sync_mstr (sm_btch_id, sm_ticket_id, sm_user_id, sm_counter_name, "
            "sm_mnmt_code, "
            "sm_booked_date, sm_nationality, sm_nationality_code, sm_adult_count, sm_child_count, "
            "sm_amount, sm_payment_method, sm_ticket_status, sm_sync_status, sm_sync_at, "
            "sm_created_at, "
            "sm_created_by, sm_updated_at, sm_updated_by) "
            "VALUES (?1, ?2, ?3, ?4, '0123', ?5, ?6, ?7, ?8, 1, 116.0, ?9, ?10, ?11, ?12, ?13, "
            "'System', ?12, "
            "'System')",
            &sync);
    prepare(
        h,
        "INSERT INTO audit_log (adl_who, adl_login_at, adl_logout_at, adl_mode, adl_create_date) "
        "VALUES (?, ?, ?, ?, ?)",
        &audit);
    prepare(h,
            "INSERT INTO activity_log (al_system, al_module, al_type, al_when, al_who, al_op, "
            "al_class, "
            "al_instance, al_error, al_msg, al_date) VALUES (?1, ?2, ?3, ?4, ?5, ?6, '', '', ?7, "
            "?8, ?9)",
            &log);
    // Writes the recorded rows with a new time and day. The indexes shift after the third value
    // because parameter 4 is the time, so row[3] goes to parameter 5.
    auto writeLogs
        = [&](const std::vector<LogRow> &rows, const std::string &when, const std::string &day) {
              for (const LogRow &row : rows) {
                  bindText(log, 1, row[0]);
                  bindText(log, 2, row[1]);
                  bindText(log, 3, row[2]);
                  bindText(log, 4, when);
                  bindText(log, 5, row[3]);
                  bindText(log, 6, row[4]);
                  bindText(log, 7, row[5]);
                  bindText(log, 8, row[6]);
                  bindText(log, 9, day);
                  step(h, log);
                  ++figures.activityRows;
              }
          };

    const char *const types[] = { "MONUMENT", "MAUSOLEUM", "MUSEUM", "COMBO" };
    const char *const nationalities[] = { "Indian", "Foreigner", "SAARC" };
    const char *const payments[] = { "Cash", "UPI", "Card" };
    // Runs on across days without a reset, which keeps order numbers unique and lets the value
    // cycles below continue from one day to the next.
    int n = 0;
    for (int d = 0; d < options.days; ++d) {
        const QDate date = options.firstDay.addDays(d);
        const std::string day = date.toString("yyyy-MM-dd").toStdString();
        // Spreads the orders over ten hours (36000 s). With 1000 orders they are 36 s apart and
        // the last falls at 17:59:24. Above 36000 orders the gap stays at 1 s. ordersPerDay must
        // not be 0, as it is the divisor.
        const int secondsApart = std::max(1, 36000 / options.ordersPerDay);
        for (int i = 0; i < options.ordersPerDay; ++i, ++n) {
            const QDateTime at(date, QTime(8, 0).addSecs(i * secondsApart)); // from 08:00
            const std::string created = at.toString("yyyy-MM-dd HH:mm:ss.zzz").toStdString();
            const std::string printedAt
                = at.addSecs(5).toString("yyyy-MM-dd HH:mm:ss.zzz").toStdString();
            const std::string iso
                = at.addSecs(3600).toString("yyyy-MM-ddTHH:mm:ss.zzz").toStdString();
            const std::string no = numbered("ORD", 10000000 + n);
            const int user = n % 4;
            const std::string userId = numbered("op", user + 1);
            // Ties each user to one counter: op1 and op4 work at C1, op2 at C2 and op3 at C3.
            const std::string counter = numbered("C", user % 3 + 1);
            // Changes every seven orders and repeats after 70. Orders 0 to 55 are PRINTED, 56 to
            // 62 QRGENERATED and 63 to 69 CANCELLED.
            const int kind = (n / 7) % 10;
            const char *status = kind < 8 ? "PRINTED" : kind == 8 ? "QRGENERATED" : "CANCELLED";
            // Batches of 100 consecutive orders: 20 in 25 "Success", 2 "Fail", 1 "New", 2 not yet
            // sent.
            const int batch = n / 100;
            // Kind 0 means "Success", so allSynced gives every order a successful sync row.
            // Otherwise the pattern repeats after 2500 orders: 2000 to 2199 are "Fail", 2200 to
            // 2299 "New", and 2300 to 2499 have no status and get no sync row.
            const int syncKind = options.allSynced ? 0 : batch % 25;
            const char *syncStatus = syncKind < 20 ? "Success"
                : syncKind < 22                    ? "Fail"
                : syncKind < 23                    ? "New"
                                                   : nullptr;
            const char *nationality = nationalities[n % 3];
            const char *payment = payments[(n / 2) % 3];
            // Even orders have two tickets and odd ones three, matching the two recorded sales.
            const int tickets = 2 + n % 2;
            const bool touched = kind != 8; // printed or cancelled after the sale
            bindText(order, 1, no);
            bindText(order, 2, userId);
            bindText(order, 3, counter);
            bindText(order, 4, types[(n / 5) % 4]);
            bindText(order, 5, day);
            bindText(order, 6, nationality);
            sqlite3_bind_int(order, 7, 101 + n % 3);
            sqlite3_bind_int(order, 8, tickets - 1);
            sqlite3_bind_int(order, 9, 1);
            bindText(order, 10, payment);
            bindText(order, 11, status);
            bindText(order, 12, kind == 9 ? "Visitor left" : "");
            // Set whenever the order has a sync row, whatever that row's status is.
            bindText(order, 13, syncStatus ? "True" : "");
            bindText(order, 14, created);
            if (touched) {
                bindText(order, 15, userId);
                bindText(order, 16, printedAt);
            } else {
                // Needed because bindings survive the reset: without the nulls, this order would
                // take the user and time of the previous touched one.
                sqlite3_bind_null(order, 15);
                sqlite3_bind_null(order, 16);
            }
            step(h, order);
            ++figures.orders;
            for (int t = 0; t < tickets; ++t) {
                // The position in the suffix keeps numbers distinct within an order: the first
                // order gets ORD10000000A1 and ORD10000000C2.
                bindText(ticket, 1, no + (t ? "C" : "A") + std::to_string(t + 1));
                bindText(ticket, 2, t ? "CHILD" : "ADULT");
                bindText(ticket, 3, day);
                bindText(ticket, 4, created);
                bindText(ticket, 5, no);
                step(h, ticket);
                ++figures.tickets;
            }
            writeLogs(tickets == 2 ? saleLogs.sale2 : saleLogs.sale3, created, day);
            // Cancelled orders get the recorded printing rows too, five seconds after the sale.
            if (touched)
                writeLogs(saleLogs.printed, printedAt, day);
            if (syncStatus) {
                // The counter is part of the batch id, so 100 consecutive orders share a number
                // but split by counter: order 0 goes to C1100000 and order 1 to C2100000.
                bindText(sync, 1, counter + std::to_string(100000 + batch));
                // Holds the order number, so there is one sync row per order and not one per
                // ticket.
                bindText(sync, 2, no);
                bindText(sync, 3, userId);
                bindText(sync, 4, counter);
                bindText(sync, 5, day);
                bindText(sync, 6, nationality);
                sqlite3_bind_int(sync, 7, 101 + n % 3);
                sqlite3_bind_int(sync, 8, tickets - 1);
                bindText(sync, 9, payment);
                bindText(sync, 10, status);
                bindText(sync, 11, syncStatus);
                bindText(sync, 12, iso);
                bindText(sync, 13, created);
                step(h, sync);
                ++figures.syncRows;
            }
        }
        // Forty ten-minute sessions a day, one starting every 15 minutes from 07:00 to 16:45. op1
        // and op3 are Offline, op2 and op4 Online.
        for (int s = 0; s < 40; ++s) {
            const QDateTime in(date, QTime(7, 0).addSecs(s * 900));
            bindText(audit, 1, numbered("op", s % 4 + 1));
            bindText(audit, 2, in.toString("yyyy-MM-dd HH:mm:ss.zzz").toStdString());
            bindText(audit, 3, in.addSecs(600).toString("yyyy-MM-dd HH:mm:ss.zzz").toStdString());
            bindText(audit, 4, s % 2 ? "Online" : "Offline");
            bindText(audit, 5, day);
            step(h, audit);
            ++figures.auditRows;
        }
    }
    // Statements must be finalized before their connection closes, and raw closes only when the
    // function returns.
    for (sqlite3_stmt *s : { order, ticket, sync, audit, log })
        sqlite3_finalize(s);
    // The checkpoint follows COMMIT because it cannot run inside the open transaction. TRUNCATE
    // moves the log's content into the database file and cuts the WAL file to zero length.
    raw.exec("COMMIT; PRAGMA wal_checkpoint(TRUNCATE);");
    return figures;
}

} // namespace bench
