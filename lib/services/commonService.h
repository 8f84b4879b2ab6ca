#pragma once

#include <QString>
#include <QVariantMap>

class QWidget;

class DatabaseService;

// Small service over the shared DatabaseService; all activity logging goes through it.
class BaseServices
{
public:
    explicit BaseServices(DatabaseService &db);
    BaseServices();

    void insertLogs(const QString &error, const QString &message, const QString &module,
                    const QString &operation, const QString &type, const QString &who);

    // The window position of `key`'s top-left corner ("offset", a QPoint) and its size
    // ("size", a QSize). Defined with the widgets (counter_ui).
    static QVariantMap findOffsetAndHeight(const QWidget *key);

private:
    DatabaseService &m_db;
};
