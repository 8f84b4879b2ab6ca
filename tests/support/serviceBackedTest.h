#pragma once

#include "services/common_service_dio.h"
#include "services/databaseServices.h"
#include "support/referenceService.h"
#include "support/testEnv.h"
#include "testing/fakeDevice.h"
#include "testing/storeRows.h"

#include <QDateTime>

// A counter with its own store that speaks to a reference service of the suite's making.
class ServiceBackedTest : public StoreTest
{
protected:
    static bool startService(const QList<ReferenceService::Account> &accounts,
                             const std::function<void(wire::Json &)> &editData = {})
    {
        s_service = new ReferenceService;
        return s_service->start(accounts, editData);
    }
    static void TearDownTestSuite()
    {
        delete s_service;
        s_service = nullptr;
    }
    // A service of this test's own, the one before stopped: for tests that compare everything
    // the service holds with this store.
    static void startOwnService(const QList<ReferenceService::Account> &accounts)
    {
        TearDownTestSuite();
        ASSERT_TRUE(startService(accounts)) << s_service->error().toStdString();
    }

    void SetUp() override
    {
        StoreTest::SetUp();
        s_service->installCounterSettings();
        // The service refuses password envelopes stamped far from its own clock.
        m_clock.setMicros(QDateTime::currentMSecsSinceEpoch() * 1000);
        m_location.fix = LocationFix { 26.9, 75.8 };
        DeviceInfoSource::install(&m_device);
        LocationSource::install(&m_location);
        CommonServices::token.clear();
        DatabaseService::instance().initializeDatabase();
    }
    void TearDown() override
    {
        DeviceInfoSource::install(nullptr);
        LocationSource::install(nullptr);
        CommonServices::token.clear();
        StoreTest::TearDown();
    }

    // A sale of operator01 at counter CNT01 (monument 1204) as the counter stores it, not sent yet,
    // with a ticket <no>A1, <no>A2, ... per adult and <no>C1, ... per child.
    static void addUnsentOrder(const QString &no, int adults, int children, double amount,
                               const QString &status = "PRINTED")
    {
        store_rows::addUnsentOrder(no, adults, children, amount, status);
    }

    FakeDeviceInfo m_device;
    FakeLocation m_location;
    // Static because GoogleTest makes a new fixture object per test, while the service has to
    // outlive them.
    static inline ReferenceService *s_service = nullptr;
};
