#include "models/user_authentication_model.h"

#include "models/booking_model.h"

UserCredential UserCredential::fromValues(const RowValues &row)
{
    using row_fields::text;
    // The results are dropped on purpose: the calls only make a NULL or non-text role or refresh
    // token fail the read.
    text(row, "ua_user_role");
    text(row, "ua_refresh_token");
    return { text(row, "ua_user_name"), text(row, "ua_user_pass"), text(row, "ua_counter_name"),
             text(row, "ua_city_code"), text(row, "ua_city_name"), text(row, "ua_access_token") };
}

LogoutUserReport LogoutUserReport::fromValues(const RowValues &row)
{
    auto value = [&](const char *column) { return row_fields::valueOrNull(row, column); };
    LogoutUserReport r;
    // Adults and children are added into one count; a NULL sum converts to 0, so 3 and NULL give
    // 3.
    r.count = value("SUM(om_adult_count)").toLongLong() + value("SUM(om_child_count)").toLongLong();
    r.amount = value("SUM(om_amount)").toDouble();
    r.nationality = value("om_nationality").toString();
    return r;
}

using namespace reply_members;

UserCredentialsResponse UserCredentialsResponse::fromJson(const wire::Json &json)
{
    UserCredentialsResponse r;
    r.userRole = optionalText(json, "userRole");
    r.userName = optionalText(json, "userName");
    r.counterId = optionalText(json, "counterId");
    r.token = optionalText(json, "token");
    r.refreshToken = optionalText(json, "refreshToken");
    // Without this member, or with one that is neither an integer nor a text, tokenExp keeps its
    // default 0.
    const auto exp = json.find("tokenExp");
    if (exp != json.end()) {
        if (exp->is_number_integer())
            r.tokenExp = fitsQint64(*exp) ? exp->get<qint64>() : 0;
        else if (exp->is_string()) {
            bool ok = false;
            // The whole text must be a number that fits: "1700" gives 1700, while "12x" clears
            // `ok` and gives 0.
            const qint64 value = QString::fromStdString(exp->get<std::string>()).toLongLong(&ok);
            r.tokenExp = ok ? value : 0;
        }
    }
    r.syncMasterFlg = optionalText(json, "syncMasterFlg");
    r.firstLoginStatFlg = optionalText(json, "firstLoginStatFlg");
    return r;
}

SubMonuments SubMonuments::fromJson(const wire::Json &json)
{
    return { requiredInteger(json, "code"), optionalText(json, "name") };
}

login_model::Monuments login_model::Monuments::fromJson(const wire::Json &json)
{
    Monuments m;
    // The city code and the monuments array are required, unlike the name, as is the code of each
    // monument in the array.
    m.cityCode = requiredInteger(json, "cityCode");
    m.cityName = optionalText(json, "cityName");
    for (const wire::Json &entry : requiredArray(json, "monuments"))
        m.monuments.append(SubMonuments::fromJson(entry));
    return m;
}

LoginResponseData LoginResponseData::fromJson(const wire::Json &json)
{
    return { UserCredentialsResponse::fromJson(optionalObject(json, "userCredentials")),
             login_model::Monuments::fromJson(optionalObject(json, "monument")) };
}

LoginResponse LoginResponse::fromJson(const wire::Json &reply)
{
    const Envelope e = Envelope::of(reply);
    return { e.status, e.code, e.message, e.checksum,
             LoginResponseData::fromJson(optionalObject(reply, "data")) };
}

ResetPasswordResponse ResetPasswordResponse::fromJson(const wire::Json &reply)
{
    const Envelope e = Envelope::of(reply);
    // `data` is kept as JSON instead of being read into a struct.
    return { e.status, e.code, e.message, e.checksum, optionalObject(reply, "data") };
}
