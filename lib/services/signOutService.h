#pragma once

#include "models/user_authentication_model.h"

#include <QList>
#include <QString>

// What the reconciliation dialog shows: the four categories in fixed order, each with the count
// and amount of the first report row of that name (any letter case), and the total of all rows.
struct Reconciliation
{
    struct Line
    {
        QString label;
        QString count; // "0" when the category has no row
        QString amount; // shortest real form ("150.0"), "0" when the category has no row
    };
    QList<Line> lines;
    QString total; // sum of every row's amount, other nationalities included

    static Reconciliation of(const QList<LogoutUserReport> &rows);
};

// The steps of a sign-out once the operator has confirmed the cash.
namespace sign_out {
enum class Kind { Normal, Forced };
// Today's printed orders of the operator per nationality, for the reconciliation dialog. A
// failure is logged by the store and passed on: the operator then stays signed in.
QList<LogoutUserReport> reconciliationRows(Kind kind, const QString &userName);
// The steps of the sign-out of that kind (below).
void record(Kind kind, const QString &userName);
// Stamps the latest sign-in with its sign-out time. Failures are not shown.
void recordSignOut(const QString &userName);
// Marks the account force-signed-out, stamps the sign-in and removes the operator's account,
// monuments and fees, so the next sign-in must be online. Failures are not shown.
void recordForcedSignOut(const QString &userName);
} // namespace sign_out
