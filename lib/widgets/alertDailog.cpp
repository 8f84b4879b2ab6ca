/*
 * Builds the program's modal dialogs from widgets and hands back how each one ended through a
 * coroutine. Each method takes the same path: it returns at once without a context, fills the
 * dialog's body layout, connects the buttons to done() with a result code, and then suspends until
 * the finished signal. Where there is a result, it comes from that code or from a variable the
 * button handlers filled. Callbacks run inside the button handlers, not after the await, and
 * whether they come before or after done() differs between the dialogs.
 */
#include "widgets/alertDailog.h"

#include "services/signOutService.h"
#include "widgets/keyboard.h"
#include "widgets/modalDialog.h"
#include "widgets/plainLabel.h"
#include "widgets/theme.h"

#include <QCheckBox>
#include <QCoro/QCoroSignal>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// OK and a tap outside end the same await, and the result code is dropped, so a caller cannot tell
// which of the two closed the alert.
QCoro::Task<void> CustomAlertDailog::ShowAlertDialog(QWidget *context, QString message)
{
    if (!context)
        co_return;
    auto *dialog = new ModalDialog(context, /*barrierDismissible=*/true, 16);
    dialog->setObjectName(QStringLiteral("alertDialog"));
    QVBoxLayout *body = dialog->body();
    body->setContentsMargins(20, 24, 20, 20);
    body->setSpacing(20);

    auto *text = plainLabel(message);
    text->setObjectName(QStringLiteral("alertMessage"));
    text->setAlignment(Qt::AlignCenter);
    // The panel is set to 350 wide below; a long message has to wrap and grow downwards instead of
    // asking for more width.
    text->setWordWrap(true);
    text->setFont(theme::font(18, QFont::Bold));
    body->addWidget(text);

    auto *ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("alertOk"));
    ok->setCursor(Qt::PointingHandCursor);
    theme::setRole(ok, "primary");
    body->addWidget(ok, 0, Qt::AlignHCenter);
    // The dialog is also the context of the connection: Qt drops the handler when the dialog is
    // destroyed, so the captured pointer is not used after that.
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog] { dialog->done(1); });

    dialog->setPanelSize(350);
    dialog->setInitialFocus(ok);

    co_await qCoro(dialog, &ModalDialog::finished);
}

// The result is the state of the box, not the button pressed: "Close" with the box ticked gives
// true although `onSignOut` did not run. A caller that must act on the sign-out itself does so in
// `onSignOut`.
QCoro::Task<bool> CustomAlertDailog::showLogoutPopUp(QWidget *context,
                                                     std::function<void()> onSignOut,
                                                     QList<LogoutUserReport> rows)
{
    // Without a context nothing is shown, `onSignOut` is not run and the answer is false.
    if (!context)
        co_return false;
    auto *dialog = new ModalDialog(context, /*barrierDismissible=*/false, 12);
    dialog->setObjectName(QStringLiteral("logoutDialog"));
    QVBoxLayout *body = dialog->body();
    body->setContentsMargins(0, 0, 0, 16);
    body->setSpacing(12);

    auto *header = plainLabel(QStringLiteral("Reconciliation"));
    header->setObjectName(QStringLiteral("logoutHeader"));
    header->setFont(theme::font(18, QFont::Bold));
    theme::setRole(header, "dialogHeader");
    body->addWidget(header);

    // The lines and the total arrive as finished text; the table below only places them and does
    // no arithmetic of its own.
    const Reconciliation summary = Reconciliation::of(rows);
    auto *table = new QWidget;
    table->setObjectName(QStringLiteral("logoutTable"));
    auto *grid = new QGridLayout(table);
    grid->setContentsMargins(16, 0, 16, 0);
    grid->setSpacing(0);
    // Names each cell after its place, so row 2, column 1 is "logoutCell_2_1". It captures by
    // reference, which holds because it is called only here, before the coroutine suspends.
    auto addCell = [&](int row, int column, const QString &text, bool heading) {
        auto *label = plainLabel(text);
        label->setObjectName(QStringLiteral("logoutCell_%1_%2").arg(row).arg(column));
        theme::setRole(label, heading ? "tableHeading" : "tableCell");
        grid->addWidget(label, row, column);
    };
    const QStringList headings
        = { QStringLiteral("Nationality"), QStringLiteral("Count"), QStringLiteral("Total") };
    for (int c = 0; c < 3; ++c)
        addCell(0, c, headings[c], true);
    // Row 0 holds the headings. After the loop `row` is the first free one, where the total goes:
    // two lines fill rows 1 and 2 and the total lands in row 3. With no lines the total stands
    // directly under the headings.
    int row = 1;
    for (const Reconciliation::Line &line : summary.lines) {
        addCell(row, 0, line.label, false);
        addCell(row, 1, line.count, false);
        addCell(row, 2, line.amount, false);
        ++row;
    }
    addCell(row, 0, QString(), false);
    addCell(row, 1, QStringLiteral("Total"), false);
    addCell(row, 2, summary.total, false);
    // The label column gets twice the share of the others. A width of 600 less the two margins of
    // 16 leaves 568, so roughly 284, 142 and 142.
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    body->addWidget(table);

    auto *confirm = new QCheckBox(
        QStringLiteral("I confirm that collected amount is equal to total amount."));
    confirm->setObjectName(QStringLiteral("logoutConfirm"));
    confirm->setFont(theme::font(12));
    auto *confirmRow = new QHBoxLayout;
    confirmRow->setContentsMargins(16, 0, 16, 0);
    confirmRow->addWidget(confirm);
    body->addLayout(confirmRow);

    auto *close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("logoutClose"));
    theme::setRole(close, "secondary");
    auto *signOut = new QPushButton(QStringLiteral("Sign Out"));
    signOut->setObjectName(QStringLiteral("logoutSignOut"));
    // The box starts unticked and `toggled` fires only on a change, so the button has to start
    // disabled by hand to agree with it.
    signOut->setEnabled(false);
    theme::setRole(signOut, "primary");
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 0, 16, 0);
    buttons->addStretch();
    buttons->addWidget(close);
    buttons->addWidget(signOut);
    body->addLayout(buttons);

    QObject::connect(confirm, &QCheckBox::toggled, signOut, &QPushButton::setEnabled);
    QObject::connect(close, &QPushButton::clicked, dialog, [dialog] { dialog->done(0); });
    // Lives in the coroutine's frame, which is kept while the coroutine is suspended. The handlers
    // hold it by reference, so they may write it only before the coroutine has resumed and
    // finished.
    bool ticked = false;
    // The order matters: the box is read first, because done() may let the coroutine finish and
    // take `ticked` with it. `onSignOut` comes last and is the handler's own copy, so it does not
    // depend on the coroutine's frame.
    QObject::connect(signOut, &QPushButton::clicked, dialog, [dialog, confirm, &ticked, onSignOut] {
        ticked = confirm->isChecked();
        dialog->done(1);
        if (onSignOut)
            onSignOut();
    });
    // Reads the box however the dialog was closed, "Close" included. It is connected before the
    // await below, and Qt calls slots in the order they were connected, so `ticked` is set before
    // the coroutine goes on to return it.
    QObject::connect(dialog, &ModalDialog::finished, confirm,
                     [confirm, &ticked](int) { ticked = confirm->isChecked(); });

    dialog->setPanelSize(600);
    co_await qCoro(dialog, &ModalDialog::finished);
    co_return ticked;
}

// The answer travels as the dialog's result code: 1 is set only by a confirmation that went
// through, and whatever else closes the dialog counts as false.
QCoro::Task<bool> CustomAlertDailog::showTicketConfirmationDialog(QWidget *context,
                                                                  std::function<bool()> onConfirm,
                                                                  std::function<void()> onCancel)
{
    if (!context)
        co_return false;
    auto *dialog = new ModalDialog(context, /*barrierDismissible=*/false, 14);
    dialog->setObjectName(QStringLiteral("ticketConfirmationDialog"));
    dialog->panel()->setObjectName(QStringLiteral("ticketConfirmationPanel"));
    dialog->panel()->setFill(theme::accent());
    // One step, not a sliding scale: a window of 800 or more keeps full size, one of 799 gets
    // 0.65. The title's font then goes from 20 to 13 and the text's from 15 to 9.75.
    const double scale = context->window()->width() >= 800 ? 1.0 : 0.65;
    QVBoxLayout *body = dialog->body();
    body->setContentsMargins(20, 16, 20, 16);
    body->setSpacing(10);
    auto *icon = plainLabel();
    icon->setObjectName(QStringLiteral("ticketConfirmationIcon"));
    icon->setAlignment(Qt::AlignCenter);
    // At the small scale the height is 36 * 0.65 = 23.4, rounded to 23; the width follows in
    // proportion.
    icon->setPixmap(QPixmap(QStringLiteral(":/lib/assets/ticket_icon.png"))
                        .scaledToHeight(qRound(36 * scale), Qt::SmoothTransformation));
    body->addWidget(icon);
    auto *title = plainLabel(QStringLiteral("Confirm Ticket"));
    title->setObjectName(QStringLiteral("ticketConfirmationTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setFont(theme::font(20 * scale, QFont::Bold));
    theme::setRole(title, "onAccent");
    body->addWidget(title);
    auto *text = plainLabel(QStringLiteral("Are you sure you want to confirm this ticket?"));
    text->setAlignment(Qt::AlignCenter);
    text->setFont(theme::font(15 * scale));
    theme::setRole(text, "onAccent");
    body->addWidget(text);
    auto *buttons = new QHBoxLayout;
    auto *cancel = new QPushButton(QStringLiteral("✕ Cancel Tickets "));
    cancel->setObjectName(QStringLiteral("cancelTicketsButton"));
    theme::setRole(cancel, "onAccentSecondary");
    auto *confirm = new QPushButton(QStringLiteral("✓ Confirm Tickets "));
    confirm->setObjectName(QStringLiteral("confirmTicketsButton"));
    theme::setRole(confirm, "onAccentPrimary");
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addSpacing(16);
    buttons->addWidget(confirm);
    buttons->addStretch();
    body->addLayout(buttons);
    // `onCancel` runs before the dialog is told to close, so its work is done by the time the
    // caller's await ends.
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog, onCancel] {
        if (onCancel)
            onCancel();
        dialog->done(0);
    });
    // A missing callback counts as success and closes the dialog. A callback that returns false
    // skips done(), which leaves both buttons there for another try or a cancel.
    QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog, onConfirm] {
        if (!onConfirm || onConfirm())
            dialog->done(1);
    });
    // Enter confirms: printed tickets are normally handed out.
    dialog->setInitialFocus(confirm);
    dialog->setPanelSize(500, 200);
    const int result = co_await qCoro(dialog, &ModalDialog::finished);
    co_return result == 1;
}

// An empty result means that no reason was given: there was no context, or the dialog closed
// without a submit. "Submit" itself cannot produce it, since it turns blank text away.
QCoro::Task<QString> CustomAlertDailog::showCancelReasonDialog(QWidget *context)
{
    if (!context)
        co_return QString();
    auto *dialog = new ModalDialog(context, /*barrierDismissible=*/false, 12);
    dialog->setObjectName(QStringLiteral("cancelReasonDialog"));
    QVBoxLayout *body = dialog->body();
    body->setContentsMargins(20, 18, 20, 18);
    body->setSpacing(10);
    auto *title = plainLabel(QStringLiteral("Enter ticket cancellation reason:"));
    title->setFont(theme::font(16, QFont::Bold));
    body->addWidget(title);
    auto *caption = plainLabel(QStringLiteral("Reason for cancellation"));
    caption->setFont(theme::font(13));
    body->addWidget(caption);
    auto *field = new QPlainTextEdit;
    field->setObjectName(QStringLiteral("cancelReasonField"));
    field->setPlaceholderText(QStringLiteral("Reason for cancellation"));
    // With a line spacing of 16 this gives 16 * 3 + 14 = 62; longer text scrolls inside the field.
    field->setFixedHeight(QFontMetrics(field->font()).lineSpacing() * 3 + 14); // up to three lines
    // A plain text field would otherwise take Tab as a character, and the keyboard could not move
    // on to "Submit".
    field->setTabChangesFocus(true);
    body->addWidget(field);
    auto *error = plainLabel(QStringLiteral("Please provide a reason for cancellation"));
    error->setObjectName(QStringLiteral("cancelReasonError"));
    theme::setRole(error, "error");
    error->hide();
    body->addWidget(error);
    auto *submit = new QPushButton(QStringLiteral("Submit"));
    submit->setObjectName(QStringLiteral("cancelReasonSubmit"));
    theme::setRole(submit, "primary");
    body->addWidget(submit, 0, Qt::AlignRight);
    // Owned jointly by the click handler and the coroutine, so it stays valid for both whichever
    // of them goes first. It remains empty until a submit is accepted.
    auto reason = std::make_shared<QString>();
    QObject::connect(submit, &QPushButton::clicked, dialog, [dialog, field, error, reason] {
        // Blanks and line breaks go from both ends but stay inside the text: "  wrong date "
        // becomes "wrong date", and three spaces become empty and are refused.
        const QString text = field->toPlainText().trimmed();
        if (text.isEmpty()) {
            error->show();
            return;
        }
        *reason = text;
        dialog->done(1);
    });
    // Enter submits; Shift+Enter still breaks the line.
    keyboard::enterClicks(field, submit);
    const QWidget *window = context->window();
    // Leaves 16 at each side of a small window: a width of 400 gives 368, and from 532 upwards the
    // panel stays at 500.
    dialog->setPanelSize(std::min(500, window->width() - 32));
    // A cap, not a fixed height: in a window 1000 high the panel may grow to 700.
    dialog->panel()->setMaximumHeight(int(window->height() * 0.7));
    dialog->setInitialFocus(field);
    co_await qCoro(dialog, &ModalDialog::finished);
    co_return *reason;
}

// The task ends when the prompt closes, not when the work begun by `onSync` is done. Without a
// context `onSync` is not run at all.
QCoro::Task<void> CustomAlertDailog::showSyncAlertModal(QWidget *context,
                                                        std::function<void()> onSync)
{
    if (!context)
        co_return;
    auto *dialog = new ModalDialog(context, /*barrierDismissible=*/false, 15);
    dialog->setObjectName(QStringLiteral("syncPrompt"));
    QVBoxLayout *body = dialog->body();
    body->setContentsMargins(20, 20, 20, 20);
    auto *symbol = plainLabel(QStringLiteral("⟳"));
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setFont(theme::font(50));
    theme::setRole(symbol, "syncSymbol");
    body->addWidget(symbol);
    body->addSpacing(20);
    auto *title = plainLabel(QStringLiteral("The previous data is not synced."));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    title->setFont(theme::font(18, QFont::Bold));
    body->addWidget(title);
    body->addSpacing(10);
    auto *question
        = plainLabel(QStringLiteral("Are you sure you want to proceed with syncing the data?"));
    question->setAlignment(Qt::AlignCenter);
    question->setWordWrap(true);
    question->setFont(theme::font(16));
    body->addWidget(question);
    body->addSpacing(20);
    auto *sync = new QPushButton(QStringLiteral("Sync with Server"));
    sync->setObjectName(QStringLiteral("syncPromptButton"));
    theme::setRole(sync, "primary");
    body->addWidget(sync, 0, Qt::AlignHCenter);
    // The prompt is closed before `onSync` starts, the reverse of the cancel button in the ticket
    // dialog, so what the sync puts on the screen does not have to share it with an open prompt.
    QObject::connect(sync, &QPushButton::clicked, dialog, [dialog, onSync] {
        dialog->done(1);
        if (onSync)
            onSync();
    });
    dialog->setPanelSize(350);
    co_await qCoro(dialog, &ModalDialog::finished);
}
