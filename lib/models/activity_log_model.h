#pragma once

#include <QString>
#include <QVariantMap>

// One activity-log row as the export reads it; NULL columns read as 0 or "".
struct ActivityLogsReport
{
    qint64 id = 0;
    QString system;
    QString module;
    QString type;
    QString when;
    QString operation;
    QString message;

    static ActivityLogsReport fromJson(const QVariantMap &row)
    {
        auto text = [&](const char *column) {
            const QVariant v = row.value(QLatin1String(column));
            return v.isNull() ? QStringLiteral("") : v.toString();
        };
        ActivityLogsReport r;
        r.id = row.value(QStringLiteral("al_id")).toLongLong();
        r.system = text("al_system");
        r.module = text("al_module");
        r.type = text("al_type");
        r.when = text("al_when");
        r.operation = text("al_op");
        r.message = text("al_msg");
        return r;
    }
};
