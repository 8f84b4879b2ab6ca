/*
 * Gathers what a request says about the machine it comes from, and passes log rows on to the
 * database service. getBaseRequestJson ties the parts together: it reads the identifiers, suspends
 * until the position is known or has failed, then adds the client description. Identifiers and
 * position travel as QVariantMaps, so the key strings must match on both sides: an unmatched key
 * gives an invalid QVariant, which converts to "" or 0.0 without an error.
 */
#include "services/commonService.h"

#include "models/common_model.h"
#include "services/activityLog.h"
#include "services/databaseServices.h"
#include "services/deviceLocation.h"

#include <QCoroTask>

// Only a reference is kept, so `db` must outlive this object.
BaseServices::BaseServices(DatabaseService &db)
    : m_db(db)
{
}

BaseServices::BaseServices()
    : m_db(DatabaseService::instance())
{
}

void BaseServices::insertLogs(const QString &error, const QString &message, const QString &module,
                              const QString &operation, const QString &type, const QString &who)
{
    m_db.insertLogs(error, message, module, operation, type, who);
}

QVariantMap BaseServices::getDeviceIdDeviceIp()
{
    const QVariantMap fallback { { QStringLiteral("deviceID"), QString() },
                                 { QStringLiteral("deviceIP"), QString() } };
    return activity_log::logAndFallBack(
        QStringLiteral("Get device info"),
        { QStringLiteral("Fetch device info"), QStringLiteral("Error") }, fallback, [] {
            const DeviceInfoSource &device = DeviceInfoSource::current();
            QString id = device.machineUniqueId();
            id.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
            // Having no Wi-Fi address is not a failure: "deviceIP" is then "" and the identifier
            // is still returned.
            return QVariantMap { { QStringLiteral("deviceID"), id },
                                 { QStringLiteral("deviceIP"),
                                   device.wifiIpv4().value_or(QString()) } };
        });
}

QCoro::Task<QVariantMap> BaseServices::getLatLong()
{
    try {
        QCoro::Task<LocationFix> position = LocationSource::current().currentPosition();
        const LocationFix fix = co_await std::move(position);
        co_return QVariantMap { { QStringLiteral("lat"), fix.latitude },
                                { QStringLiteral("long"), fix.longitude } };
    } catch (const std::exception &e) {
        // The message carries where the location permission stood.
        const QString permission = [&] {
            // The pointer form of dynamic_cast gives null for other exception types instead of
            // throwing, so a plain std::runtime_error is logged with "unableToDetermine".
            const auto *located = dynamic_cast<const LocationError *>(&e);
            return located ? located->permissionState : QStringLiteral("unableToDetermine");
        }();
        // The request goes out without a location either way.
        activity_log::record(m_db,
                             { .error = activity_log::failureText(e),
                               .message = permission,
                               .module = QStringLiteral("Get location info"),
                               .operation = QStringLiteral("Fetch location info"),
                               .type = QStringLiteral("Error") });
    }
    // Reached only after a caught failure, as a successful fix returns inside the try block.
    co_return QVariantMap { { QStringLiteral("lat"), 0.0 }, { QStringLiteral("long"), 0.0 } };
}

DeviceInfo BaseServices::getDeviceInfo()
{
    // Parsed from an empty object, so each field holds what fromJson gives for an absent key.
    return DeviceInfo::fromJson(wire::Json::object());
}

QCoro::Task<wire::Json> BaseServices::getBaseRequestJson()
{
    const QVariantMap device = getDeviceIdDeviceIp();
    QCoro::Task<QVariantMap> locating = getLatLong();
    // The coroutine may suspend here and uses members afterwards, so this object must live until
    // the task ends.
    const QVariantMap location = co_await std::move(locating);
    const DeviceInfo info = getDeviceInfo();

    // An ordered_json keeps insertion order, so reordering the assignments below changes the text
    // sent.
    wire::Json block = wire::Json::object();
    block["androidVersion"] = info.androidVersion;
    block["version"] = info.version.toStdString();
    block["appId"] = info.appId.toStdString();
    block["client"] = info.client.toStdString();
    block["deviceName"] = info.deviceName.toStdString();
    block["deviceOsName"] = info.deviceOsName.toStdString();
    block["deviceIP"] = device.value(QStringLiteral("deviceIP")).toString().toStdString();
    block["latitude"] = location.value(QStringLiteral("lat")).toDouble();
    block["longitude"] = location.value(QStringLiteral("long")).toDouble();
    block["deviceUniqueId"] = device.value(QStringLiteral("deviceID")).toString().toStdString();
    co_return block;
}
