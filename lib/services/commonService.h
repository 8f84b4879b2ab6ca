#pragma once

#include <QString>

class DatabaseService;

// Small service over the shared DatabaseService; all activity logging goes through it.
class BaseServices
{
public:
    explicit BaseServices(DatabaseService &db);
    BaseServices();

    void insertLogs(const QString &error, const QString &message, const QString &module,
                    const QString &operation, const QString &type, const QString &who);

private:
    DatabaseService &m_db;
};
