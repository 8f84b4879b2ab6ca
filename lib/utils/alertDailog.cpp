/*
 * Builds the alert's panel, shows the message with one button, and suspends the calling coroutine
 * until the dialog reports that it has finished.
 */
#include "utils/alertDailog.h"

#include "widgets/modalDialog.h"
#include "widgets/theme.h"

#include <QCoro/QCoroSignal>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QCoro::Task<void> CustomAlertDailog::ShowAlertDialog(QWidget *context, QString message)
{
    // Without a parent widget nothing is shown and the task completes at once, just as after a
    // closed alert.
    if (!context)
        co_return;
    auto *dialog = new ModalDialog(context, /*barrierDismissible=*/true, 16);
    dialog->setObjectName(QStringLiteral("alertDialog"));
    QVBoxLayout *body = dialog->body();
    body->setContentsMargins(20, 24, 20, 20);
    body->setSpacing(20);

    auto *text = new QLabel(message);
    text->setObjectName(QStringLiteral("alertMessage"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setFont(theme::font(18, QFont::Bold));
    body->addWidget(text);

    auto *ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("alertOk"));
    ok->setCursor(Qt::PointingHandCursor);
    ok->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                     " border-radius: 18px; padding: 8px 28px; font-size: 14px; }")
                              .arg(theme::accent().name()));
    body->addWidget(ok, 0, Qt::AlignHCenter);
    // With the dialog as context object, the connection ends when the dialog is destroyed, so the
    // captured pointer is not used after that.
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog] { dialog->done(1); });

    dialog->setPanelSize(350);
    ok->setFocus();

    // Only this coroutine waits; the event loop keeps running.
    co_await qCoro(dialog, &ModalDialog::finished);
}
