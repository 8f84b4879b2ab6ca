/*
 * Writes log rows through the database service; the catch blocks hold back exceptions from the
 * insert, because one leaving a noexcept function would end the program.
 */
#include "services/activityLog.h"

#include "services/databaseServices.h"

namespace activity_log {

void record(DatabaseService &db, const Row &row) noexcept
{
    try {
        db.insertLogs(row.error, row.message, row.module, row.operation, row.type, row.who);
    } catch (const std::exception &e) {
        qWarning().noquote() << "activity log write failed:" << e.what();
    } catch (...) {
        qWarning().noquote() << "activity log write failed";
    }
}

void record(const Row &row) noexcept
{
    record(DatabaseService::instance(), row);
}

} // namespace activity_log
