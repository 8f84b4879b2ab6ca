// ticket-gate: the gate's full-screen window. A barcode scanner types each ticket's QR text into
// its one input field; the window admits the ticket once, on its day, in the admissions file the
// gates share, and shows a green or a red panel for a few seconds.

#include "gateCheckin.h"
#include "gateWindow.h"
#include "services/settings.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QHostInfo>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// The exit status for each failure found before the window opens; once the window is up, the
// status comes from app.exec().
constexpr int kUsageError = 2;

// Returns the status instead of exiting, so main can write "return startError(...)" and its local
// objects are still destroyed.
int startError(const QString &text)
{
    std::fprintf(stderr, "ticket-gate: %s\n", text.toLocal8Bit().constData());
    return kUsageError;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Settings::setApplicationIdentity();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The gate's window: scan a ticket (its QR text and Enter) and the window shows for a few\n"
        "seconds a green panel with the visitor type and monument when the ticket is admitted,\n"
        "or a red one with the reason: not a ticket of this site, cancelled at the counter, valid\n"
        "on another day, already admitted (time and gate). Each ticket is admitted once, on the\n"
        "day it is valid for, in the admissions FILE that all gates share (ticket-verify\n"
        "--checkin uses the same file and rules). Keys: Enter checks the text typed, Esc clears\n"
        "the panel, Ctrl+Q quits. Exit status 2 when the settings, FILE or a day report cannot\n"
        "be used."));
    parser.addHelpOption();
    const QCommandLineOption checkinOption(QStringLiteral("checkin"),
                                           QStringLiteral("The admissions file (SQLite, created on first use)."),
                                           QStringLiteral("FILE"));
    const QCommandLineOption gateOption(QStringLiteral("gate"),
                                        QStringLiteral("This gate's name (default: the host name)."),
                                        QStringLiteral("NAME"));
    const QCommandLineOption dateOption(QStringLiteral("date"),
                                        QStringLiteral("The gate's day, yyyy-MM-dd (default: today, local time)."),
                                        QStringLiteral("DAY"));
    const QCommandLineOption revokedOption(
        QStringLiteral("revoked"),
        QStringLiteral("A day report exported by the counter as CSV: its CANCELLED tickets are "
                       "refused. May be given again."),
        QStringLiteral("CSV"));
    const QCommandLineOption configOption(
        QStringLiteral("config"),
        QStringLiteral("The counter's settings file (default: $COUNTER_CONFIG, else %1).")
            .arg(Settings::configPath()),
        QStringLiteral("FILE"));
    const QCommandLineOption windowedOption(QStringLiteral("windowed"),
                                            QStringLiteral("A normal window instead of full screen."));
    parser.addOptions({ checkinOption, gateOption, dateOption, revokedOption, configOption,
                        windowedOption });
    // parse() is used rather than process(), because process() would print the message and end the
    // program itself with status 1. Here errorText() goes through startError, which gives status
    // 2. For the same reason --help has to be handled by hand just below.
    if (!parser.parse(app.arguments()))
        return startError(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(parser.helpText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    // The window takes its tickets from the input field, so a QR text given as an argument is
    // reported instead of being silently ignored.
    if (!parser.positionalArguments().isEmpty())
        return startError(QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first()));
    // "--checkin=" counts as set but has an empty value, hence the second test. To SQLite an empty
    // file name means a private temporary database, which no other gate would see.
    if (!parser.isSet(checkinOption) || parser.value(checkinOption).isEmpty())
        return startError(QStringLiteral("--checkin FILE is needed"));
    const std::string day = parser.value(dateOption).toStdString();
    if (parser.isSet(dateOption) && !gate::isGateDay(day))
        return startError(QStringLiteral("--date needs a day as yyyy-MM-dd"));
    QString gateName = parser.isSet(gateOption) ? parser.value(gateOption) : QHostInfo::localHostName();
    // Only a missing host name is replaced. An empty name given with --gate stays empty and is
    // refused by the check below, which a host name taken as the default has to pass too.
    if (gateName.isEmpty() && !parser.isSet(gateOption))
        gateName = QStringLiteral("gate");
    if (!gate::isGateName(gateName.toUtf8().toStdString()))
        return startError(QStringLiteral("--gate needs a name of 1 to 64 characters, no control "
                                         "characters"));

    gate::TicketKeys keys;
    try {
        const QString configPath = parser.isSet(configOption) ? parser.value(configOption)
                                                              : Settings::configPath();
        const Settings settings = Settings::load(configPath);
        // The members are filled by position: key, vector, checksum suffix. A swap would still
        // compile, since the three are passed as plain strings.
        keys = { settings.aesKey.toStdString(), settings.aesIv.toStdString(),
                 settings.qrChecksumSuffix.toStdString() };
    } catch (const SettingsError &e) {
        return startError(QString::fromStdString(e.what()));
    }
    gate::RevokedTickets revoked;
    std::unique_ptr<gate::AdmissionStore> store;
    // The day reports are read before the store is opened, so a bad report ends the program
    // without creating the admissions file. StoreError derives from std::runtime_error, so one
    // handler covers both.
    try {
        for (const QString &path : parser.values(revokedOption))
            revoked.addDayReport(path.toStdString());
        store = std::make_unique<gate::AdmissionStore>(parser.value(checkinOption).toStdString());
    } catch (const std::runtime_error &e) {
        return startError(QString::fromStdString(e.what()));
    }
    // The day is passed on only when --date was given. An empty day makes GateCheckin take the day
    // of each scan's timestamp, so a window left running past midnight moves on to the new day.
    // The checkin keeps pointers to the store and the revoked list, so both are declared before it
    // and destroyed after it.
    const gate::GateCheckin checkin(keys, store.get(),
                                    parser.isSet(revokedOption) ? &revoked : nullptr,
                                    gateName.toStdString(), parser.isSet(dateOption) ? day : "");

    // The window keeps a reference to checkin, not a copy, so checkin must stay declared before
    // it.
    GateWindow window(checkin, gateName);
    if (parser.isSet(windowedOption))
        window.show();
    else
        window.showFullScreen();
    return app.exec();
}
