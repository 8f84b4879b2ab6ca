#include "myApp.h"
#include "platform/instanceLock.h"
#include "platform/paths.h"
#include "platform/processDefaults.h"
#include "screen/routes.h"
#include "services/databaseBackupService.h"
#include "services/databaseServices.h"
#include "services/printBackend.h"
#include "services/settings.h"
#include "services/startup.h"
#include "widgets/printDialogBackend.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>

namespace {

// One clear line on stderr and, where someone can see it, in a message box.
int stopStartup(const QString &text, int exitCode)
{
    std::fprintf(stderr, "ticket-counter: %s\n", qPrintable(text));
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal")) {
        // The text names paths and quotes errors: shown as it stands, never read as markup.
        QMessageBox box(QMessageBox::Critical, MyApp::productName(), text);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
    return exitCode;
}

// COUNTER_QUIT_AFTER_FIRST_FRAME=1, for measuring start-up: once the first screen has been
// painted, prints "first frame" on stdout and quits.
class FirstFrameProbe : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            // After the paint pass has ended and the frame has been flushed.
            QTimer::singleShot(0, qApp, [] {
                std::fputs("first frame\n", stdout);
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

} // namespace

int main(int argc, char **argv)
{
    process_defaults::keepMemoryPrivate();
    process_defaults::makeNewFilesPrivate();
    QApplication app(argc, argv);
    Settings::setApplicationIdentity();
    QApplication::setApplicationDisplayName(MyApp::productName());
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    const QString settingsFile = Settings::configPath();
    try {
        Settings::install(Settings::load(settingsFile));
    } catch (const SettingsError &e) {
        return stopStartup(QString::fromUtf8(e.what()), startup::SettingsInvalid);
    }

    const QString dataDir = Paths::databasesDir();
    const QString databaseFile = QDir(dataDir).filePath(DatabaseService::fileName());
    if (const auto failure = startup::checkStoreWritable(dataDir, databaseFile))
        return stopStartup(failure->text, failure->code);
    if (const auto failure = startup::checkBackupFolder(Paths::backupDir()))
        return stopStartup(failure->text, failure->code);

    InstanceLock lock(dataDir);
    if (!lock.tryLock())
        return stopStartup(lock.error(),
                           lock.alreadyRunning() ? startup::AlreadyRunning
                                                 : startup::DataFolderNotWritable);

    DatabaseService &db = DatabaseService::instance();
    try {
        db.initializeDatabase();
    } catch (const std::exception &e) {
        return stopStartup(
            QStringLiteral("The database cannot be opened: %1").arg(QString::fromUtf8(e.what())),
            startup::DatabaseCannotBeOpened);
    }
    if (const auto failure = startup::checkOpenedStoreWritable(db, databaseFile))
        return stopStartup(failure->text, failure->code);
    startup::protectFiles(settingsFile, Settings::current().caFile);

    DatabaseBackupService backupService;
    startup::startHousekeeping(db, backupService, &app);

    // Tickets go through the system print dialog; COUNTER_PRINT_PDF names a file instead, for
    // machines without a printer.
    PrintDialogBackend printDialog;
    const QString printFile = qEnvironmentVariable("COUNTER_PRINT_PDF");
    PdfFilePrintBackend printToFile(printFile);
    PrintBackend::install(printFile.isEmpty() ? static_cast<PrintBackend *>(&printDialog)
                                              : &printToFile);

    registerScreens();
    MyApp root;
    FirstFrameProbe probe;
    if (qEnvironmentVariableIntValue("COUNTER_QUIT_AFTER_FIRST_FRAME") == 1)
        root.installEventFilter(&probe);
    root.showOnScreen();
    return app.exec();
}
