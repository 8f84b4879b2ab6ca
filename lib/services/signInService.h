#pragma once

#include "models/sessionValues.h"
#include "models/user_authentication_model.h"
#include "services/connectivity.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>

// What a sign-in attempt leads to; the sign-in screen renders it.
struct SignInOutcome
{
    enum class Next { Stay, Home, ResetPassword };
    Next next = Next::Stay;
    QString message; // red text above "Sign In" ("" for none)
    std::optional<QString> toast; // a failure toast to show on the way
    SessionValues session; // with Home
    bool online = false; // with Home: opened by an online sign-in
    QString resetUserName; // with ResetPassword: the decrypted user name
};

// The sign-in decisions, without a window: lock-out, offline sign-in against the stored
// account, online sign-in at the ticketing service, storing the account and the master data.
namespace SignInService {

// The connection text that alone selects the offline path.
inline QString noConnectionText()
{
    return QStringLiteral("No Internet Connection");
}
// The connection text for the state found on opening the sign-in screen: the medium's, the
// one for none, or "" (keep "Checking...") for any other state.
QString connectionTextOnOpening(NetworkState state);

QCoro::Task<SignInOutcome> _login(QString userName, QString password, QString connectionText);
QCoro::Task<SignInOutcome> loginFromAPI(QString userName, QString password);
// Downloads and stores the monuments and fees of the given monuments; never raises.
// `encryptedUserName` is the user name as the service sent it.
QCoro::Task<std::optional<QString>> fetchMonumentAndStoreInDatabase(QList<SubMonuments> monuments,
                                                                    QString encryptedUserName);
} // namespace SignInService
