#pragma once

#include "services/syncService.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class ModalDialog;

// The progress dialog of a sync run: "Syncing in progress..." until the run closes it.
class SyncScreen
{
public:
    static ModalDialog *startSync(QWidget *context);
};

// The dialog after a run in which every upload succeeded.
class SyncSuccessDialog
{
public:
    static ModalDialog *show(QWidget *context);
};

// A sync run as the operator sees it on a screen: snack bars, the progress and success dialogs.
class WidgetSyncContext : public SyncScreenContext
{
public:
    explicit WidgetSyncContext(QWidget *screen)
        : m_screen(screen)
    {
    }
    void showSnackBar(const QString &text, bool success, int durationMs) override;
    void openProgress() override;
    void closeProgress() override;
    void showSuccessDialog() override;

private:
    QPointer<QWidget> m_screen;
    QPointer<ModalDialog> m_progress;
};

// Starts a run from `screen` for the operator's counter; the run owns its context.
QCoro::Task<void> runSync(QWidget *screen, QString counterName);
