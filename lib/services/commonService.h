#pragma once

#include <QString>
#include <QVariantMap>
#include <nlohmann/json_fwd.hpp>
#include <qcoro/qcorofwd.h>

class QWidget;

class DatabaseService;
struct DeviceInfo;

// Small service over the shared DatabaseService; all activity logging goes through it. It also
// describes the counter PC for every request to the ticketing service.
class BaseServices
{
public:
    explicit BaseServices(DatabaseService &db);
    BaseServices();

    void insertLogs(const QString &error, const QString &message, const QString &module,
                    const QString &operation, const QString &type, const QString &who);

    // The "request" block of every envelope, keys in their fixed order. Never fails: device and
    // location failures are logged and sent as "" and 0.0.
    QCoro::Task<nlohmann::ordered_json> getBaseRequestJson();
    // "deviceID" (machine identifier without braces) and "deviceIP" (Wi-Fi IPv4), "" on failure.
    QVariantMap getDeviceIdDeviceIp();
    // "lat" and "long", 0.0 on failure.
    QCoro::Task<QVariantMap> getLatLong();
    DeviceInfo getDeviceInfo();
    // The window position of `key`'s top-left corner ("offset", a QPoint) and its size
    // ("size", a QSize). Defined with the widgets (counter_ui).
    static QVariantMap findOffsetAndHeight(const QWidget *key);

private:
    DatabaseService &m_db;
};
