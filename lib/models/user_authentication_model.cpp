#include "models/user_authentication_model.h"

#include "models/booking_model.h"

UserCredential UserCredential::fromJson(const QVariantMap &row)
{
    using row_fields::text;
    text(row, "ua_user_role");
    text(row, "ua_refresh_token");
    return { text(row, "ua_user_name"), text(row, "ua_user_pass"), text(row, "ua_counter_name"),
             text(row, "ua_city_code"), text(row, "ua_city_name"), text(row, "ua_access_token") };
}
