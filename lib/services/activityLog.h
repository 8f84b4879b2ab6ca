#pragma once

// The four ways the program records what it did in the activity log.
//  - logAndPassOn:  database operations; one "DATABASE" row on failure, then the failure goes on.
//  - logAndEnd:     screen handlers; one row with the screen's module and the operator, then the
//                   handler ends quietly.
//  - logExchange*:  calls to the ticketing service; the request as sent and the reply.
//  - logAndFallBack: utilities; one row on failure, then the fall-back value.
// Beneath them, `record` writes one row and never fails its caller, and `storeOr`/`storeDone`
// let a caller go on after a store operation that has logged its own failure already.

#include "services/commonService.h"

#include <QDebug>
#include <QString>
#include <exception>
#include <optional>
#include <type_traits>

class DatabaseService;

namespace activity_log {

// One row of the activity log, field by field.
struct Row
{
    QString error {};
    QString message {};
    QString module {};
    QString operation {};
    QString type {};
    QString who {};
};

// Writes one row. A write that fails is said on stderr and goes no further: what the caller was
// doing never turns into a different outcome because its row could not be written.
void record(const Row &row) noexcept;
void record(DatabaseService &db, const Row &row) noexcept;

inline QString failureText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

inline const QString &databaseModule()
{
    static const QString module = QStringLiteral("DATABASE");
    return module;
}

struct Entry
{
    QString operation;
    QString type;
};

// The success row of a DatabaseService operation: ""/message/"DATABASE"/op/type/"". Written by
// logAndPassOn with a success message, or by an operation itself inside its own transaction, so
// that the row lands with the work.
inline void logSuccess(const Entry &entry, const QString &message)
{
    BaseServices().insertLogs(QString(), message, databaseModule(), entry.operation, entry.type,
                              QString());
}

// Runs a DatabaseService operation. On failure writes error/""/"DATABASE"/op/type/"" and rethrows
// (a failure of the log write itself replaces the original one). With a success message, a
// successful run also writes ""/message/"DATABASE"/op/type/"".
template <typename Body>
auto logAndPassOn(const Entry &entry, Body &&body,
                  std::optional<QString> successMessage = std::nullopt) -> decltype(body())
{
    using Result = decltype(body());
    auto logSuccess = [&] {
        if (successMessage)
            activity_log::logSuccess(entry, *successMessage);
    };
    try {
        if constexpr (std::is_void_v<Result>) {
            body();
            logSuccess();
            return;
        } else {
            Result result = body();
            logSuccess();
            return result;
        }
    } catch (const std::exception &e) {
        BaseServices().insertLogs(failureText(e), QString(), databaseModule(), entry.operation,
                                  entry.type, QString());
        throw;
    }
}

// Runs a screen handler. Returns true when it completed; on failure writes one row
// (error, "", module, op, type, who) and returns false. Nothing escapes towards the event loop.
template <typename Body>
bool logAndEnd(const QString &module, const Entry &entry, const QString &who, Body &&body)
{
    try {
        body();
        return true;
    } catch (const std::exception &e) {
        record({ .error = failureText(e),
                 .module = module,
                 .operation = entry.operation,
                 .type = entry.type,
                 .who = who });
        return false;
    }
}

// Runs a utility. On failure writes one row (error, message, module, op, type, "") and returns
// the fall-back; the utility's caller never sees the failure.
template <typename Body, typename Fallback>
auto logAndFallBack(const QString &module, const Entry &entry, Fallback &&fallback, Body &&body,
                    const QString &message = QString()) -> decltype(body())
{
    try {
        return body();
    } catch (const std::exception &e) {
        record({ .error = failureText(e),
                 .message = message,
                 .module = module,
                 .operation = entry.operation,
                 .type = entry.type });
        return std::forward<Fallback>(fallback);
    }
}

// "{req: <request>, res: <reply>}" — both texts already masked by the caller.
inline QString exchangeText(const QString &request, const QString &reply)
{
    return QStringLiteral("{req: %1, res: %2}").arg(request, reply);
}

// A reply arrived: type "Success" or "Failure" by the reply's status.
inline void logExchangeReply(const QString &module, const QString &operation, bool success,
                             const QString &request, const QString &reply) noexcept
{
    record({ .message = exchangeText(request, reply),
             .module = module,
             .operation = operation,
             .type = success ? QStringLiteral("Success") : QStringLiteral("Failure") });
}

// The call failed: error = the HTTP reply's body or the failure's text; message as the caller's
// convention asks ("payload: " + request body as a rule).
inline void logExchangeFailure(const QString &module, const QString &operation, const QString &type,
                               const QString &error, const QString &message) noexcept
{
    record({ .error = error,
             .message = message,
             .module = module,
             .operation = operation,
             .type = type });
}

// Runs a store operation whose failure the store has logged already, for a caller that goes on
// either way: its result, or `fallback` when it failed.
template <typename Body, typename Fallback>
auto storeOr(Fallback &&fallback, Body &&body) -> decltype(body())
{
    try {
        return body();
    } catch (const std::exception &) {
        return std::forward<Fallback>(fallback);
    }
}

// The same for an operation without a result: true when it completed.
template <typename Body> bool storeDone(Body &&body)
{
    try {
        body();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace activity_log
