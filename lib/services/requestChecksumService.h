#pragma once

#include "wire/wireJson.h"

#include <QString>
#include <string>

// Signs a request envelope: Base64 of HMAC-SHA-256, keyed with the checksum key, over the wire
// text of the request block, "|" and the wire text of the payload.
class RequestChecksumService
{
public:
    // "" (and one activity-log row) when anything fails; the request is then sent unsigned.
    static QString matchHMacPdfHeader(const wire::Json &request, const wire::Json &data);
    // The same over the wire texts of the two, for a caller that has written them already.
    static QString matchHMacPdfHeader(const std::string &requestText, const std::string &dataText);
};
