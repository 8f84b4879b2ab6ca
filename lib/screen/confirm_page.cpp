/*
 * Shows the tickets of an order just created and prints them. The constructor reads the tickets,
 * then redraw builds a desktop strip or a mobile list, depending on the width. The first cards are
 * built with the body and the rest follow in batches of four from zero-delay timers. printTicket
 * holds m_printing while it awaits the print run; a finished run and a cancellation both leave
 * through openFreshBooking. The widgets of the current body are kept in QPointers because a change
 * of layout replaces them.
 */
#include "screen/confirm_page.h"

#include "screen/home_page.h"
#include "screen/routes.h"
#include "screen/sessionExpiry.h"
#include "services/activityLog.h"
#include "services/databaseServices.h"
#include "services/detachedTask.h"
#include "services/ticketPrintRun.h"
#include "utils/textFormats.h"
#include "widgets/alertDailog.h"
#include "widgets/arrowIcon.h"
#include "widgets/customAppBar.h"
#include "widgets/customNoOfVisitorSelection.h"
#include "widgets/customToggleButton.h"
#include "widgets/displayPieces.h"
#include "widgets/navigator.h"
#include "widgets/textController.h"
#include "widgets/theme.h"
#include "widgets/ticketCard.h"

#include <QApplication>
#include <QEasingCurve>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

const QString kModule = QStringLiteral("ConfirmPage");

// The print run's questions, asked over the screen's window.
class ScreenPrintContext : public PrintRunContext
{
public:
    // The window is remembered apart from the screen, because the dialogs are opened over the
    // window and a print run can outlast the screen.
    explicit ScreenPrintContext(ConfirmPage *screen)
        : m_screen(screen)
        , m_window(screen->window())
    {
    }
    // The pointer turns null when the screen is destroyed, so a hidden screen still counts as
    // shown.
    bool stillShown() const override { return m_screen; }
    void sessionExpired() override
    {
        if (m_screen)
            showSessionExpired(m_screen, m_screen->inputs().session);
    }
    QCoro::Task<bool> askWhetherPrinted(std::function<bool()> confirm) override
    {
        return CustomAlertDailog::showTicketConfirmationDialog(m_window, std::move(confirm), [] {});
    }
    QCoro::Task<QString> askCancellationReason() override
    {
        return CustomAlertDailog::showCancelReasonDialog(m_window);
    }

private:
    QPointer<ConfirmPage> m_screen;
    QPointer<QWidget> m_window;
};

} // namespace

ConfirmPage::ConfirmPage(ConfirmInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_in(std::move(inputs))
{
    setObjectName(QStringLiteral("ConfirmPage"));
    Navigator::fitNewScreen(this);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(new CustomAppBar(m_in.session));
    // F12 and the button start the same coroutine; printTicket itself turns away a second start.
    connect(new QShortcut(QKeySequence(Qt::Key_F12), this), &QShortcut::activated, this,
            [this] { runDetached(printTicket()); });
    // redraw reads the width and the window's height, so whatever sizes the screen belongs before
    // this call.
    initializeData();
}

// The focus is decided one event-loop turn after showing. A control inside the body that already
// has the keyboard keeps it; otherwise "Print All" takes it, so that Enter prints.
void ConfirmPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    QTimer::singleShot(0, this, [this] {
        QWidget *focus = QApplication::focusWidget();
        if (m_print && isVisible() && (!focus || !m_body || !m_body->isAncestorOf(focus)))
            m_print->setFocus(Qt::OtherFocusReason);
    });
}

void ConfirmPage::initializeData()
{
    activity_log::logAndEnd(kModule, { QStringLiteral("Init Data"), QStringLiteral("Init Data") },
                            m_in.session.userName, [&] {
                                // The result goes into a local first: if the query throws,
                                // m_tickets stays as it was.
                                QList<TicketsList> tickets
                                    = DatabaseService::instance().getTicketsList(m_in.orderNo);
                                m_tickets = std::move(tickets);
                            });
    redraw();
}

// A window 751 high gives 520, one 750 high gives 480.
int ConfirmPage::cardHeightFor(int windowHeight)
{
    return windowHeight > 750 ? 520 : 480;
}

// The fraction is cut off: a window 1366 wide gives 464.44, so 464. At about a third each, a
// little under three cards fit side by side.
int ConfirmPage::ticketWidthFor(int windowWidth)
{
    return int(windowWidth * 0.34);
}

void ConfirmPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Just a missing body or a crossing of the 800 limit rebuilds: at width 800 the layout is
    // mobile, at 801 desktop. Other resizes adjust sizes in place, which keeps the focus, the
    // scroll position and the cards already built.
    if (!m_built || isDesktopLayout() != m_builtDesktop) {
        redraw();
        return;
    }
    // The same layout: sizes follow the window, the strip stays where the operator moved it.
    if (m_card)
        m_card->setMaximumHeight(cardHeightFor(window()->height()));
    for (QWidget *ticket : m_ticketCards) {
        if (ticket)
            ticket->setFixedWidth(ticketWidthFor(window()->width()));
    }
}

// Replaces the whole body. Focus and scroll position are read first, because the builders
// overwrite m_strip and the old widgets go. The focus is found again by object name, so a control
// without a name loses it.
void ConfirmPage::redraw()
{
    QWidget *focus = QApplication::focusWidget();
    const QString focused
        = focus && m_body && m_body->isAncestorOf(focus) ? focus->objectName() : QString();
    // The mobile layout sets m_strip to null, so a strip rebuilt after a spell in that layout
    // starts from 0.
    const int stripAt = m_strip ? m_strip->horizontalScrollBar()->value() : 0;
    // These pointers belong to the old body; addCards fills the list again for the new one.
    m_ticketCards.clear();
    m_built = true;
    // Set before the builders run: addCards reads it to choose the kind of card, and resizeEvent
    // compares against it later.
    m_builtDesktop = isDesktopLayout();
    QWidget *body = m_builtDesktop ? buildDesktop() : buildMobile();
    replaceInLayout(static_cast<QVBoxLayout *>(layout()), m_body, body, -1, 1);
    addRemainingCardsLater();
    if (!focused.isEmpty())
        if (QWidget *again = body->findChild<QWidget *>(focused))
            again->setFocus(Qt::OtherFocusReason);
    // A strip built anew starts where the last one stood, once its cards are laid out.
    if (m_strip && m_stripMoved)
        QTimer::singleShot(0, m_strip, [this, stripAt] {
            // The timer is bound to the strip, so it does not fire on a strip destroyed meanwhile.
            // The scroll bar limits the value to its range, and the flags are then taken from the
            // position really reached.
            m_strip->horizontalScrollBar()->setValue(stripAt);
            updateStripFlags();
        });
}

QWidget *ConfirmPage::ticketCard(const TicketsList &ticket, bool desktop)
{
    return new TicketCard(
        TicketPage::of(m_in.fee, m_in.monumentCode, m_in.monumentName, ticket, m_in.visitorType),
        desktop);
}

// Continues from m_cardsBuilt, so repeated calls add no ticket twice. With six tickets,
// addCards(4) builds indexes 0 to 3, and addCards(8) is cut to 6 and builds 4 and 5. The row's
// layout must already end in a stretch, since cards are inserted at count() - 1.
void ConfirmPage::addCards(qsizetype upTo)
{
    if (!m_cardRow)
        return;
    auto *cards = static_cast<QBoxLayout *>(m_cardRow->layout());
    upTo = std::min(upTo, m_tickets.size());
    for (; m_cardsBuilt < upTo; ++m_cardsBuilt) {
        // Each card goes before the closing stretch.
        if (m_builtDesktop) {
            // A divider precedes each card but the first: three tickets get two dividers, whatever
            // batches they come in.
            if (m_cardsBuilt > 0) {
                auto *divider = new QFrame;
                divider->setFixedWidth(1);
                theme::setRole(divider, "goldRule");
                cards->insertWidget(cards->count() - 1, divider);
            }
            QWidget *ticket = ticketCard(m_tickets[m_cardsBuilt], true);
            ticket->setFixedWidth(ticketWidthFor(window()->width()));
            // Desktop cards are remembered because their fixed width must follow the window in
            // resizeEvent; mobile cards are given no fixed width.
            m_ticketCards.append(ticket);
            cards->insertWidget(cards->count() - 1, ticket, 0, Qt::AlignTop);
        } else {
            cards->insertWidget(cards->count() - 1, ticketCard(m_tickets[m_cardsBuilt], false));
        }
    }
}

// Each turn adds up to four cards and then schedules the next. Ten tickets on the desktop come as
// 4 with the body, 8 after the first turn and 10 after the second, where the check below ends the
// chain.
void ConfirmPage::addRemainingCardsLater()
{
    if (!m_cardRow || m_cardsBuilt >= m_tickets.size())
        return;
    // Bound to the row: a layout rebuilt meanwhile ends this chain and starts its own.
    QTimer::singleShot(0, m_cardRow, [this] {
        addCards(m_cardsBuilt + 4);
        placeNewCards();
        addRemainingCardsLater();
    });
}

void ConfirmPage::placeNewCards()
{
    if (!m_cardRow || !m_cardRow->isVisible())
        return;
    // A card added to a shown row is otherwise shown a turn later, and the row is grown to hold
    // it a turn after that: a frame in between paints it at no place yet, and the cards squeezed
    // into the row's old width with their captions under their values. Shown, the row grown and
    // laid out now, in this turn, the next frame has every card in its place.
    for (QWidget *w : m_cardRow->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (w->isHidden() && !w->testAttribute(Qt::WA_WState_ExplicitShowHide))
            w->show();
    // expandedTo can widen the row but not shrink it: a row 1200 wide whose cards need 1860
    // becomes 1860, while one with room to spare keeps its size.
    m_cardRow->resize(m_cardRow->size().expandedTo(m_cardRow->minimumSizeHint()));
    // Activating the layout places the cards now instead of waiting for the posted layout request.
    m_cardRow->layout()->activate();
}

// Builds the desktop body and points the member pointers at its widgets. It reads m_printing,
// m_atStart and m_atEnd, so a rebuild in the middle of a print run or a scrolled strip shows the
// same button states as before.
QWidget *ConfirmPage::buildDesktop()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("confirmDesktop"));
    theme::setRole(page, "fortBackground");
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(20, 30, 20, 20);
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("confirmCard"));
    theme::setRole(card, "card");
    // As high as the window allows, up to the card's own height: the buttons always stand below it.
    card->setMaximumHeight(cardHeightFor(window()->height()));
    m_card = card;
    outer->addWidget(card, 1);
    auto *column = new QVBoxLayout(card);

    // The booking's fields, read-only.
    auto *fields = new QHBoxLayout;
    // The controllers for these fields are children of the card and go with it when the body is
    // replaced; the booking itself stays in m_in.
    auto *owner = card;
    fields->addWidget(new CustomToggleButton(
        QStringLiteral("City"), 0.9, { { m_in.session.cityName, m_in.session.cityName } },
        new TextController(m_in.session.cityName, owner), {}, true));
    fields->addWidget(new CustomToggleButton(
        QStringLiteral("Select Monument"), 0.9, { { m_in.monumentName, m_in.monumentName, true } },
        new TextController(m_in.monumentName, owner), {}, true));
    fields->addWidget(new CustomToggleButton(
        QStringLiteral("Visitor Type"), 0.9, { { m_in.visitorType, m_in.visitorType, true } },
        new TextController(m_in.visitorType, owner), {}, true));
    fields->addWidget(new VisitorDropdown(new TextController(m_in.adultsText, owner),
                                          new TextController(m_in.childrenText, owner), {},
                                          /*disabled=*/true, 0.9),
                      0, Qt::AlignBottom);
    fields->addWidget(new CustomToggleButton(
        QStringLiteral("Payment Method"), 0.9, { { m_in.paymentMethod, m_in.paymentMethod, true } },
        new TextController(m_in.paymentMethod, owner), {}, true));
    fields->addStretch();
    column->addLayout(fields);
    column->addWidget(new DottedLine);

    // The ticket strip.
    auto *stripRow = new QHBoxLayout;
    m_back = new QPushButton;
    m_back->setObjectName(QStringLiteral("stripBack"));
    m_back->setIcon(
        arrowIcon(Qt::LeftArrow, ArrowShape::Chevron, theme::accent(), theme::disabledFill()));
    m_forward = new QPushButton;
    m_forward->setObjectName(QStringLiteral("stripForward"));
    m_forward->setIcon(
        arrowIcon(Qt::RightArrow, ArrowShape::Chevron, theme::accent(), theme::disabledFill()));
    for (QPushButton *arrow : { m_back.data(), m_forward.data() }) {
        arrow->setFixedSize(36, 36);
        arrow->setIconSize(QSize(20, 20));
    }
    m_strip = new QScrollArea;
    m_strip->setObjectName(QStringLiteral("ticketStrip"));
    m_strip->setFrameShape(QFrame::NoFrame);
    m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("ticketRow"));
    theme::setRole(row, "whitePanel");
    auto *cards = new QHBoxLayout(row);
    cards->addStretch();
    // Both values must be set before addCards, which fills m_cardRow and starts from m_cardsBuilt.
    // A count left from the last body would leave its first tickets out of this one.
    m_cardRow = row;
    m_cardsBuilt = 0;
    // The strip shows a little under three cards: those, and the one the first arrow press shows.
    addCards(4);
    // QScrollArea wants the widget's layout to exist before setWidget, which also takes ownership
    // of the row.
    m_strip->setWidget(row);
    m_strip->setWidgetResizable(true);
    stripRow->addWidget(m_back);
    stripRow->addWidget(m_strip, 1);
    stripRow->addWidget(m_forward);
    column->addLayout(stripRow, 1);
    // Before the first move the flags have their starting values: back disabled, forward enabled.
    m_back->setEnabled(!m_atStart);
    m_forward->setEnabled(!m_atEnd);
    connect(m_back, &QPushButton::clicked, this, [this] { moveStrip(-1); });
    connect(m_forward, &QPushButton::clicked, this, [this] { moveStrip(+1); });
    connect(m_strip->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &ConfirmPage::updateStripFlags);
    // Wider or narrower cards move the strip's end; once the strip has moved, the arrows follow.
    connect(m_strip->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        if (m_stripMoved)
            updateStripFlags();
    });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("Cancel Ticket"));
    cancel->setObjectName(QStringLiteral("cancelTicketButton"));
    // A rebuild during printing must not bring back a Cancel button that can be pressed.
    cancel->setEnabled(!m_printing);
    m_cancel = cancel;
    theme::setRole(cancel, "secondary");
    connect(cancel, &QPushButton::clicked, this, &ConfirmPage::cancelTicketHandler);
    QPushButton *print = makePrintButton();
    buttons->addWidget(cancel);
    buttons->addSpacing(16);
    buttons->addWidget(print);
    buttons->addStretch();
    outer->addLayout(buttons);
    outer->addStretch();
    // Tab goes from "Print All", which has the focus, to "Cancel Ticket", then to the strip.
    QWidget::setTabOrder(print, cancel);
    // setTabOrder needs both widgets in the same window, so the chain is made after the layouts
    // have adopted the buttons.
    QWidget::setTabOrder(cancel, m_back);
    QWidget::setTabOrder(m_back, m_forward);
    return page;
}

// The button gets its parent from the caller's layout. m_print follows the newest one, which is
// where showEvent puts the focus.
QPushButton *ConfirmPage::makePrintButton()
{
    auto *print = new QPushButton(QStringLiteral("Print All"));
    print->setObjectName(QStringLiteral("printAllButton"));
    print->setToolTip(QStringLiteral("Enter or F12"));
    theme::setRole(print, "primary");
    connect(print, &QPushButton::clicked, this, [this] { runDetached(printTicket()); });
    m_print = print;
    return print;
}

QWidget *ConfirmPage::buildMobile()
{
    // Tells redraw, moveStrip and updateStripFlags that this layout has no strip, even while the
    // old body still exists.
    m_strip = nullptr;
    const auto [page, column] = bannerPage(QStringLiteral("confirmMobile"));
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *list = new QWidget;
    auto *cards = new QVBoxLayout(list);
    cards->setContentsMargins(16, 8, 16, 8);
    cards->addStretch();
    m_cardRow = list;
    m_cardsBuilt = 0;
    addCards(2); // the list shows one card and a half
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    QPushButton *print = makePrintButton();
    auto *printRow = new QHBoxLayout;
    printRow->setContentsMargins(16, 0, 16, 0);
    printRow->addWidget(print);
    column->addLayout(printRow);
    return page;
}

// Slides the strip by one step, kept within the scroll range: with a maximum of 1000, a press at
// 800 aims for 1200 and gets 1000. A press during a slide counts from where the strip is, so at
// 150 on the way to 400 the new target is 550.
void ConfirmPage::moveStrip(int direction)
{
    if (!m_strip)
        return;
    m_stripMoved = true;
    QScrollBar *bar = m_strip->horizontalScrollBar();
    const int target
        = std::clamp(bar->value() + direction * stripStep, bar->minimum(), bar->maximum());
    // Two running animations would both set the bar. The old one deletes itself when stopped, as
    // it was started with DeleteWhenStopped.
    if (m_animation)
        m_animation->stop();
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(bar->value());
    m_animation->setEndValue(target);
    m_animation->setDuration(stripMillis);
    m_animation->setEasingCurve(QEasingCurve::InOutCubic);
    // With the bar as context, the connection ends with the bar if a new layout replaces the strip
    // in mid-slide.
    connect(m_animation, &QVariantAnimation::valueChanged, bar,
            [bar](const QVariant &v) { bar->setValue(v.toInt()); });
    connect(m_animation, &QVariantAnimation::finished, this, &ConfirmPage::updateStripFlags);
    m_animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// When all cards fit, minimum and maximum are equal, so both flags become true and both arrows are
// disabled.
void ConfirmPage::updateStripFlags()
{
    if (!m_strip)
        return;
    const QScrollBar *bar = m_strip->horizontalScrollBar();
    m_atStart = bar->value() <= bar->minimum();
    m_atEnd = bar->value() >= bar->maximum();
    if (m_back)
        m_back->setEnabled(!m_atStart);
    if (m_forward)
        m_forward->setEnabled(!m_atEnd);
}

// Leaves for an empty booking form, failing with an exception when there is no navigator or no
// home screen to build. The screen beneath is reused just when it is a HomePage of the same user;
// another user's form is not handed this sale's successor.
void ConfirmPage::openFreshBooking()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        throw std::runtime_error("the confirmation screen is not shown");
    // The booking screen this order came from, cleared for the next sale: it stands beneath.
    if (auto *home = qobject_cast<HomePage *>(navigator->baseScreen());
        home && home->session().userName == m_in.session.userName) {
        // Popping may end this screen, so what follows uses the local `home` and no member.
        navigator->popToBase();
        home->startNewBooking();
        return;
    }
    const Navigator::ScreenBuilder build = Navigator::screenBuilder(routes::home);
    if (!build)
        throw std::runtime_error("no booking screen is registered");
    // Else a new booking screen, alone in the navigator.
    navigator->replace(build(m_in.session, /*online=*/false), routes::home);
}

// Leaves through the same exit as a finished print run, so the next sale starts from the same
// state either way.
void ConfirmPage::cancelTicketHandler()
{
    activity_log::logAndEnd(kModule,
                            { QStringLiteral("Cancel Ticket"), QStringLiteral("Cancel Ticket") },
                            m_in.session.userName, [&] { openFreshBooking(); });
}

QCoro::Task<void> ConfirmPage::printTicket()
{
    if (m_printing)
        co_return;
    m_printing = true;
    // The screen can be destroyed while the run is awaited; `self` tells this afterwards, and no
    // member may be touched before it is checked.
    QPointer<ConfirmPage> self(this);
    // The tickets print on a worker and the screen stays live meanwhile (the strip moves), but
    // the order cannot be left while they come out; a second "Print All" is ignored.
    if (m_cancel)
        m_cancel->setEnabled(false);
    // The context lives in the coroutine's frame, so it stays valid until the awaited run has
    // ended.
    ScreenPrintContext context(this);
    QCoro::Task<print_run::End> running
        = print_run::run(context,
                         { m_in.session, m_in.fee, m_in.monumentCode, m_in.monumentName, m_tickets,
                           m_in.visitorType, m_in.orderNo },
                         kModule);
    const print_run::End end = co_await std::move(running);
    if (!self)
        co_return;
    switch (end) {
    case print_run::End::Done:
        // m_printing stays true here, so F12 cannot start a second run while the screen is being
        // left.
        activity_log::logAndEnd(kModule,
                                { QStringLiteral("Print Ticket"), QStringLiteral("Print Ticket") },
                                m_in.session.userName, [&] { openFreshBooking(); });
        break;
    case print_run::End::Stay:
        // The operator remains on the order, so printing and cancelling are both opened again.
        m_printing = false;
        if (m_cancel)
            m_cancel->setEnabled(true);
        break;
    case print_run::End::SessionExpired:
    case print_run::End::ScreenGone:
        break;
    }
}
