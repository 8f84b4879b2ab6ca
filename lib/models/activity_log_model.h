/*
 * Copies one activity-log row into a plain struct for the export, reading leniently so that a NULL
 * column does not stop it.
 */
#pragma once

#include "models/rowValues.h"

#include <QString>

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

    static ActivityLogsReport fromValues(const RowValues &row)
    {
        using row_fields::textOrEmpty;
        auto text = [&](const char *column) { return textOrEmpty(row, column); };
        ActivityLogsReport r;
        // toLongLong gives 0 for a null value and also for a text that is no number, so neither
        // raises an error here.
        r.id = row_fields::valueOrNull(row, "al_id").toLongLong();
        r.system = text("al_system");
        r.module = text("al_module");
        r.type = text("al_type");
        r.when = text("al_when");
        r.operation = text("al_op");
        r.message = text("al_msg");
        return r;
    }
};
