#pragma once

#include <QDate>
#include <QString>

namespace bench {

// The store of a busy counter: `ordersPerDay` orders a day over `days` days from `firstDay`,
// four operators at three counters, statuses printed (8 in 10), QR generated and cancelled,
// four kinds of monument, 2 or 3 tickets an order (2.5 on average); sync rows "Success"
// (8 in 10), "Fail" and "New" in batches of 100, the rest not yet in a batch; 40 sign-ins a day;
// and, for every order, the activity-log rows the program itself writes for such a sale
// (counted by running the sale once on a scratch store, then copied with the order's time).
struct StoreOptions
{
    QDate firstDay = QDate(2024, 6, 1);
    int days = 30;
    int ordersPerDay = 3000;
    // Every order in a "Success" batch (no order waits for upload, no batch to resend).
    bool allSynced = false;
};

struct StoreFigures
{
    long long orders = 0;
    long long tickets = 0;
    long long syncRows = 0;
    long long auditRows = 0;
    long long activityRows = 0;
    // Activity-log rows one sale writes: the order with 2 tickets, with 3, and its printing.
    int logRowsSale2 = 0;
    int logRowsSale3 = 0;
    int logRowsPrinted = 0;
};

// Fills the counter's live database in bench::databasesDir() (created with the program's own
// schema and indexes first); an existing file there is replaced. The operator "op1" has the
// monument "Red Fort" (code 0123) with its Indian fees, so a sale can be made on the store.
StoreFigures generateStore(const StoreOptions &options = {});

} // namespace bench
