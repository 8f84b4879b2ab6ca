/*
 * Builds the dialogs of a sync run and turns the sync service's calls into snack bars and dialogs
 * over a screen. runSync() creates the context and hands it to the service, which drives it while
 * the coroutine waits. The context holds the screen and the progress dialog by QPointer, so when
 * either is destroyed during a run, the calls that need it do nothing.
 */
#include "widgets/sync_loader.h"

#include "widgets/displayPieces.h"
#include "widgets/modalDialog.h"
#include "widgets/plainLabel.h"
#include "widgets/theme.h"
#include "widgets/toster.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// No button is added to this dialog, so the caller has to keep the pointer and end it with done(),
// as closeProgress() does.
ModalDialog *SyncScreen::startSync(QWidget *context)
{
    auto *dialog = new ModalDialog(context, /*barrierDismissible=*/false, 20);
    dialog->setObjectName(QStringLiteral("syncProgress"));
    QVBoxLayout *body = dialog->body();
    body->setContentsMargins(20, 20, 20, 20);
    body->setSpacing(20);
    auto *spinner = new BusySpinner(48);
    spinner->setObjectName(QStringLiteral("syncSpinner"));
    body->addWidget(spinner, 0, Qt::AlignHCenter);
    auto *text = plainLabel(QStringLiteral("Syncing in progress..."));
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
    auto *mark = new CheckBadge(70);
    mark->setObjectName(QStringLiteral("syncCheck"));
    body->addWidget(mark, 0, Qt::AlignHCenter);
    body->addSpacing(20);
    auto *title = plainLabel(QStringLiteral("Sync Completed!"));
    title->setAlignment(Qt::AlignCenter);
    title->setFont(theme::font(24, QFont::Bold));
    body->addWidget(title);
    body->addSpacing(10);
    auto *text = plainLabel(QStringLiteral("All your data has been successfully synced."));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setFont(theme::font(16));
    body->addWidget(text);
    body->addSpacing(30);
    auto *okay = new QPushButton(QStringLiteral("Okay"));
    okay->setObjectName(QStringLiteral("syncOkay"));
    okay->setFont(theme::font(18, QFont::Bold));
    theme::setRole(okay, "primary");
    theme::setStyleProperty(okay, "corners", QStringLiteral("large"));
    // The dialog is also the connection's context object, so the connection goes away with it and
    // the captured pointer is not used after that.
    QObject::connect(okay, &QPushButton::clicked, dialog, [dialog] { dialog->done(1); });
    body->addWidget(okay, 0, Qt::AlignHCenter);
    dialog->setPanelSize(400);
    return dialog;
}

void WidgetSyncContext::showSnackBar(const QString &text, bool success, int durationMs)
{
    if (m_screen && m_screen->window())
        new TransientMessage(m_screen->window(), TransientMessage::Kind::SnackBar, text, success,
                             durationMs);
}

void WidgetSyncContext::openProgress()
{
    if (m_screen)
        m_progress = SyncScreen::startSync(m_screen->window());
}

void WidgetSyncContext::closeProgress()
{
    // Null when no progress dialog was opened, for instance because the screen was already gone,
    // or when the dialog has been deleted.
    if (m_progress)
        m_progress->done(0);
}

void WidgetSyncContext::showSuccessDialog()
{
    // The returned pointer is not kept, because the dialog's own Okay button ends it.
    if (m_screen)
        SyncSuccessDialog::show(m_screen->window());
}

QCoro::Task<void> runSync(QWidget *screen, QString counterName)
{
    // A local of the coroutine lives in its frame, so the context stays valid across the co_await
    // until the run has ended.
    WidgetSyncContext context(screen);
    QCoro::Task<SyncService::RunResults> run = SyncService::syncData(context, counterName);
    // The run's results are dropped here: a caller learns only that the run has ended, and the
    // operator sees the outcome through the context.
    co_await std::move(run);
}
