#pragma once

// Rows that tests and benchmarks put into the store by hand, written through the program's own
// connection (DatabaseService::instance(), inside its transaction if one is open).
//
// Monument and fee rows always write every column the booking form reads; the defaults are the
// usual Red Fort "0123" with Indian fees of 40 for an adult and nothing else. Order and ticket
// rows write only the fields that are set: a field left out is a column left NULL, exactly as an
// INSERT that does not name it. Fields follow the table's column order, as designated
// initialisers must.

#include <QString>
#include <QtGlobal>
#include <optional>

namespace store_rows {

// monuments_dtls
struct Monument
{
    QString name = "Red Fort";
    QString code = "0123";
    QString type = "A";
    QString userName = "op1";
};

// fees_mstr
struct Fee
{
    QString nationality = "Indian";
    qint64 nationalityCode = 101;
    qint64 childAmount = 0;
    qint64 adultAmount = 40;
    double ldaCharge = 0;
    double museumCharge = 0;
    double acCharge = 0;
    double splCharge = 0;
    QString monumentCode = "0123";
};

// order_mstr
struct Order
{
    std::optional<QString> orderNo = std::nullopt;
    std::optional<QString> userId = std::nullopt;
    std::optional<QString> counterName = std::nullopt;
    std::optional<QString> monumentCode = std::nullopt;
    std::optional<QString> monumentType = std::nullopt;
    std::optional<QString> bookedDate = std::nullopt;
    std::optional<QString> nationality = std::nullopt;
    std::optional<qint64> nationalityCode = std::nullopt;
    std::optional<QString> email = std::nullopt;
    std::optional<qint64> adultCount = std::nullopt;
    std::optional<qint64> childCount = std::nullopt;
    std::optional<double> zorAmount = std::nullopt;
    std::optional<double> msmFee = std::nullopt;
    std::optional<double> acFee = std::nullopt;
    std::optional<double> ldaFee = std::nullopt;
    std::optional<double> splFee = std::nullopt;
    std::optional<double> amount = std::nullopt;
    std::optional<QString> paymentMethod = std::nullopt;
    std::optional<QString> status = std::nullopt;
    std::optional<QString> cancellationReason = std::nullopt;
    std::optional<QString> syncStatus = std::nullopt;
    std::optional<QString> createdBy = std::nullopt;
    std::optional<QString> createdAt = std::nullopt;
    std::optional<QString> updatedBy = std::nullopt;
    std::optional<QString> updatedAt = std::nullopt;
};

// ticket_mstr
struct Ticket
{
    std::optional<QString> ticketNo = std::nullopt;
    std::optional<QString> type = std::nullopt;
    std::optional<double> zorFee = std::nullopt;
    std::optional<double> msmFee = std::nullopt;
    std::optional<double> splFee = std::nullopt;
    std::optional<double> ldaFee = std::nullopt;
    std::optional<double> acFee = std::nullopt;
    std::optional<double> totalFee = std::nullopt;
    std::optional<QString> bookingDate = std::nullopt;
    std::optional<QString> createdAt = std::nullopt;
    std::optional<QString> createdBy = std::nullopt;
    std::optional<QString> orderNo = std::nullopt;
};

void addMonument(const Monument &row);
void addFee(const Fee &row);
void addOrder(const Order &row);
void addTicket(const Ticket &row);

// A printed, not yet uploaded order of operator01 at counter CNT01 for monument 1204, Indian,
// paid in cash, created at 10:00 on `day`, with one ticket per visitor ("<no>A1", "<no>C1", ...).
void addUnsentOrder(const QString &no, int adults = 1, int children = 0, double amount = 40.0,
                    const QString &status = QStringLiteral("PRINTED"),
                    const QString &day = QStringLiteral("2024-05-01"));

// `count` such orders in one transaction, numbered as the counter's 32 characters: `prefix`, then
// 1 to `count` padded with zeros.
void addUnsentOrders(QChar prefix, int count, int adults = 1, int children = 0,
                     double amount = 40.0);

} // namespace store_rows
