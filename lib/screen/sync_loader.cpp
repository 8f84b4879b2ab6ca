/*
 * Shows a data sync to the operator: a busy dialog while it runs, a success dialog at the end and
 * short messages in the window. runSync hands a WidgetSyncContext to the sync service, which
 * reaches the screen through it. The context does nothing where its screen or progress dialog is
 * null.
 */
#include "screen/sync_loader.h"

#include "widgets/modalDialog.h"
#include "widgets/theme.h"
#include "widgets/toster.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

// This dialog has no button, so whoever opens it must end it with done(), as closeProgress does.
ModalDialog *SyncScreen::startSync(QWidget *context)
{
    auto *dialog = new ModalDialog(context, /*barrierDismissible=*/false, 20);
    dialog->setObjectName(QStringLiteral("syncProgress"));
    QVBoxLayout *body = dialog->body();
    body->setContentsMargins(20, 20, 20, 20);
    body->setSpacing(20);
    auto *spinner = new QProgressBar;
    spinner->setRange(0, 0); // busy indicator
    spinner->setTextVisible(false);
    body->addWidget(spinner);
    auto *text = new QLabel(QStringLiteral("Syncing in progress..."));
    text->setAlignment(Qt::AlignCenter);
    text->setFont(theme::font(18));
    body->addWidget(text);
    dialog->setPanelSize(400);
    return dialog;
}

ModalDialog *SyncSuccessDialog::show(QWidget *context)
{
    auto *dialog = new ModalDialog(context, /*barrierDismissible=*/false, 20);
    dialog->setObjectName(QStringLiteral("syncSuccess"));
    QVBoxLayout *body = dialog->body();
    body->setContentsMargins(20, 20, 20, 20);
    auto *mark = new QLabel(QStringLiteral("✓"));
    mark->setAlignment(Qt::AlignCenter);
    mark->setFixedSize(90, 90);
    // The radius of 45 is half the fixed side of 90, which turns the square label into a circle;
    // change the two together.
    mark->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 45px; font-size: 56px;")
                                .arg(theme::successGreen().name()));
    body->addWidget(mark, 0, Qt::AlignHCenter);
    body->addSpacing(20);
    auto *title = new QLabel(QStringLiteral("Sync Completed!"));
    title->setAlignment(Qt::AlignCenter);
    title->setFont(theme::font(24, QFont::Bold));
    body->addWidget(title);
    body->addSpacing(10);
    auto *text = new QLabel(QStringLiteral("All your data has been successfully synced."));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setFont(theme::font(16));
    body->addWidget(text);
    body->addSpacing(30);
    auto *okay = new QPushButton(QStringLiteral("Okay"));
    okay->setObjectName(QStringLiteral("syncOkay"));
    okay->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; font-weight: bold; font-size: 18px;"
                                       " border: none; border-radius: 10px; padding: 8px 28px; }")
                                .arg(theme::accent().name()));
    // The dialog is also the context of the connection, so the lambda cannot run on a dialog
    // already destroyed. The result 1 differs from the 0 closeProgress gives.
    QObject::connect(okay, &QPushButton::clicked, dialog, [dialog] { dialog->done(1); });
    body->addWidget(okay, 0, Qt::AlignHCenter);
    dialog->setPanelSize(400);
    return dialog;
}

void WidgetSyncContext::showSnackBar(const QString &text, bool success, int durationMs)
{
    if (m_screen && m_screen->window())
        new TransientMessage(m_screen->window(), TransientMessage::Kind::SnackBar, text, success, durationMs);
}

// m_progress is the only way closeProgress can reach the dialog. A second call would overwrite it,
// so close one before opening the next.
void WidgetSyncContext::openProgress()
{
    if (m_screen)
        m_progress = SyncScreen::startSync(m_screen->window());
}

void WidgetSyncContext::closeProgress()
{
    if (m_progress)
        m_progress->done(0);
}

void WidgetSyncContext::showSuccessDialog()
{
    // The returned dialog is not kept, because its own Okay button ends it.
    if (m_screen)
        SyncSuccessDialog::show(m_screen->window());
}

// The context and the service live in the coroutine's frame, so both last until the awaited run
// has ended. The counter name is taken by value for the same reason: a reference could dangle
// after the first suspension. The results of the run are dropped here, while an exception from it
// passes on to whoever awaits this task.
QCoro::Task<void> runSync(QWidget *screen, QString counterName)
{
    WidgetSyncContext context(screen);
    SyncService service;
    QCoro::Task<SyncService::RunResults> run = service.syncData(context, counterName);
    co_await std::move(run);
}
