// bench/generate [file] [--days N] [--orders-per-day N]: writes the store of a busy counter
// (90,000 orders over 30 days by default) and prints what it holds. Without a file the store
// is left in a temporary folder that is removed at exit, which only measures the generation.

#include "benchSupport.h"
#include "generate.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bench::StoreOptions options;
    QString target;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--days") && i + 1 < argc)
            options.days = std::stoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--orders-per-day") && i + 1 < argc)
            options.ordersPerDay = std::stoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--all-synced"))
            options.allSynced = true;
        else if (argv[i][0] == '-') {
            std::fprintf(stderr,
                         "usage: %s [file] [--days N] [--orders-per-day N] [--all-synced]\n",
                         argv[0]);
            return 2;
        } else
            target = QString::fromLocal8Bit(argv[i]);
    }
    try {
        const bench::StoreFigures f = bench::generateStore(options);
        if (!target.isEmpty())
            bench::copyFile(bench::liveFile(), target);
        std::printf(
            "orders %lld, tickets %lld, sync rows %lld, sign-ins %lld, activity-log rows %lld\n"
            "activity-log rows of one sale: %d (2 tickets), %d (3 tickets), +%d when printed or "
            "cancelled\n",
            f.orders, f.tickets, f.syncRows, f.auditRows, f.activityRows, f.logRowsSale2,
            f.logRowsSale3, f.logRowsPrinted);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "generate: %s\n", e.what());
        return 1;
    }
    return 0;
}
