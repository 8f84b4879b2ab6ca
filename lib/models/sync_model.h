#pragma once

#include "models/common_model.h"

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
