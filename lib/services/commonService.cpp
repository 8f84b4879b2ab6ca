#include "services/commonService.h"

#include "services/databaseServices.h"

BaseServices::BaseServices(DatabaseService &db) : m_db(db) { }

BaseServices::BaseServices() : m_db(DatabaseService::instance()) { }

void BaseServices::insertLogs(const QString &error, const QString &message, const QString &module,
                              const QString &operation, const QString &type, const QString &who)
{
    m_db.insertLogs(error, message, module, operation, type, who);
}
