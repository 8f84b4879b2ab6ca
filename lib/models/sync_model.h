#pragma once

#include "models/common_model.h"
#include "models/rowValues.h"

#include <QList>
#include <QString>
#include <variant>

// The values of sm_sync_status. A batch is "New" when recorded; after an upload "Success",
// "Fail" (sent again by the next run), "Refused" (refused once for what it holds: sent again, and
// set aside if refused again) or "Set aside" (refused for good: kept with its orders for the
// administrator, never sent again, so it cannot hold up the batches behind it).
namespace sync_status {
inline const QString newBatch = QStringLiteral("New");
inline const QString success = QStringLiteral("Success");
inline const QString fail = QStringLiteral("Fail");
inline const QString refused = QStringLiteral("Refused");
inline const QString setAside = QStringLiteral("Set aside");
} // namespace sync_status

// The counts the service reports for an uploaded batch (nothing in the counter uses them).
struct SyncDetails
{
    qint64 totalRecords = 0;
    qint64 successCount = 0;
    qint64 failureCount = 0;

    static SyncDetails fromJson(const wire::Json &json);
    wire::Json toJson() const;
};

struct SyncDataResponseData
{
    SyncDetails syncDetails;

    static SyncDataResponseData fromJson(const wire::Json &json);
    wire::Json toJson() const;
};

struct SyncDataResponse
{
    SyncDataResponseData data;
    QString status, code, message, checksum;

    // A present member of another type (a number for a text, or the reverse) fails the reply.
    static SyncDataResponse fromJson(const wire::Json &reply);
    wire::Json toJson() const;
};

// The outcome of one upload.
struct SyncApiResponse
{
    bool success = false;
};

// One ticket of an order in a batch (ticket_mstr).
struct SyncBatchTicket
{
    QString ticketNo;
    QString ticketType; // as stored: "ADULT" or "CHILD"

    static SyncBatchTicket fromValues(const RowValues &row);
};

// One order of a recorded batch (sync_mstr), with its tickets and cancellation reason once the
// whole batch is read. Values are read as they are stored, NULL as 0 or "".
struct SyncBatchOrder
{
    QString orderNo;
    QString userId;
    QString counterName;
    QString monumentCode;
    QString bookedDate;
    QString nationality;
    std::variant<qint64, QString> nationalityCode; // a text ("Unknown") when the order had none
    qint64 adults = 0;
    qint64 children = 0;
    double amount = 0;
    QString paymentMethod;
    QString ticketStatus;
    QString syncStatus;
    QString syncAt;
    QString cancellationReason;
    QList<SyncBatchTicket> tickets;

    static SyncBatchOrder fromValues(const RowValues &row);
};
