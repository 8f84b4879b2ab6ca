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
#include <cstdlib>
#include <vector>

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

// Qt ends a program whose window system it cannot reach with lines of its own and abort() (status
// 134). While the application object is made, Qt's messages are held back: a fatal one ends the
// counter with one line and a status of its own; the others are passed on, in order, once it is
// made.
class WindowSystemStart
{
public:
    WindowSystemStart() { s_passOn = qInstallMessageHandler(&hold); }
    ~WindowSystemStart() { passOnHeldMessages(); }
    WindowSystemStart(const WindowSystemStart &) = delete;
    WindowSystemStart &operator=(const WindowSystemStart &) = delete;

    void passOnHeldMessages()
    {
        if (!s_passOn)
            return;
        qInstallMessageHandler(s_passOn);
        for (const Held &message : s_held) {
            const QMessageLogContext context(orNull(message.file), message.line,
                                             orNull(message.function), orNull(message.category));
            s_passOn(message.type, context, message.text);
        }
        s_held.clear();
        s_passOn = nullptr;
    }

private:
    struct Held
    {
        QtMsgType type;
        QByteArray file, function, category; // null where Qt gave none
        int line;
        QString text;
    };

    static const char *orNull(const QByteArray &text)
    {
        return text.isNull() ? nullptr : text.constData();
    }

    static void hold(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "ticket-counter: %s\n", qPrintable(noDisplayText()));
            std::fflush(stderr);
            std::_Exit(startup::NoDisplay);
        }
        s_held.push_back(
            { type, context.file, context.function, context.category, context.line, text });
    }

    static QString noDisplayText()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY")
            && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            return QStringLiteral("needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is "
                                  "set: start it in a desktop session");
        QStringList named;
        for (const char *name : { "QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY" }) {
            if (!qEnvironmentVariableIsEmpty(name))
                named << QStringLiteral("%1=%2").arg(QLatin1String(name),
                                                     qEnvironmentVariable(name));
        }
        return QStringLiteral("needs a display, and the window system cannot be reached (%1)")
            .arg(named.join(QStringLiteral(", ")));
    }

    static inline QtMessageHandler s_passOn = nullptr;
    static inline std::vector<Held> s_held;
};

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
    WindowSystemStart windowSystem;
    QApplication app(argc, argv);
    windowSystem.passOnHeldMessages();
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
