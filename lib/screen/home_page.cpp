/*
 * Runs the booking screen, from choosing a monument to a stored order. m_booking holds the data:
 * handlers change it, and refresh then copies it to the shared text controllers and the widgets.
 * redraw builds a new body when the size class or the mobile step changes: one card with a live
 * summary on the desktop, or a form with bottom sheets followed by a summary page. Buttons and
 * function keys meet in proceed, which checks the session, creates the order and pushes the
 * confirmation screen.
 */
#include "screen/home_page.h"

#include "platform/clock.h"
#include "screen/confirm_page.h"
#include "screen/sessionExpiry.h"
#include "services/activityLog.h"
#include "services/connectivity.h"
#include "services/databaseServices.h"
#include "services/detachedTask.h"
#include "services/sessionCheck.h"
#include "services/slices.h"
#include "utils/textFormats.h"
#include "widgets/alertDailog.h"
#include "widgets/bottomSheet.h"
#include "widgets/customAppBar.h"
#include "widgets/customNoOfVisitorSelection.h"
#include "widgets/customToggleButton.h"
#include "widgets/customtextfeild.h"
#include "widgets/displayPieces.h"
#include "widgets/footer.h"
#include "widgets/navigator.h"
#include "widgets/overlayLayer.h"
#include "widgets/plainLabel.h"
#include "widgets/sync_loader.h"
#include "widgets/textController.h"
#include "widgets/theme.h"
#include "widgets/toster.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <array>
#include <functional>

namespace {

const QString &kModule = BookingState::logModule();

// The width follows from the height, so the picture keeps its proportions.
QLabel *picture(const QString &asset, int height)
{
    auto *l = plainLabel();
    const QPixmap pixmap(QStringLiteral(":/lib/assets/") + asset);
    l->setPixmap(pixmap.scaledToHeight(height, Qt::SmoothTransformation));
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// A sheet of the booking screen: a title with a close button above its list.
struct Sheet
{
    // A plain pointer: callbacks that may run after the sheet has closed take a QPointer copy
    // instead.
    OverlayLayer *layer;
    QVBoxLayout *body;
};

// Returns an empty body layout that the caller fills with entries. A height fraction of 0 is the
// default; the visitor type sheet passes 0.4.
Sheet openSheet(QWidget *context, const QString &name, const QString &title,
                double heightFraction = 0)
{
    BottomSheet::Look look;
    look.heightFraction = heightFraction;
    const BottomSheet sheet = BottomSheet::open(context, name, look);
    QVBoxLayout *column = sheet.column;
    column->setContentsMargins(16, 12, 16, 16);
    auto *head = new QHBoxLayout;
    head->addWidget(label(title, 16, QFont::Bold));
    head->addStretch();
    auto *close = new QPushButton(QStringLiteral("✕"));
    // giveKeyboard skips the button by this name; renaming it in one place would put the first
    // focus on the close button.
    close->setObjectName(QStringLiteral("sheetClose"));
    close->setFlat(true);
    head->addWidget(close);
    column->addLayout(head);
    auto *body = new QVBoxLayout;
    column->addLayout(body);
    // The stretch takes up spare height, so entries added to the body later gather under the
    // title.
    column->addStretch();
    QObject::connect(close, &QPushButton::clicked, sheet.layer, &OverlayLayer::close);
    sheet.place();
    return { sheet.layer, body };
}

// One choice of a sheet, added to its list: a press closes the sheet, then runs `chosen`.
QPushButton *addSheetOption(const Sheet &sheet, const QString &text, QObject *context,
                            std::function<void()> chosen)
{
    auto *option = new QPushButton(plainButtonText(text));
    theme::setRole(option, "sheetOption");
    QPointer<OverlayLayer> layer = sheet.layer;
    // The sheet is closed before the choice runs, so a choice that moves the focus itself, as
    // pickMonument does, acts afterwards. If `context` is destroyed, the connection goes and
    // `chosen` is not called.
    QObject::connect(option, &QPushButton::clicked, context, [layer, chosen = std::move(chosen)] {
        if (layer)
            layer->close();
        chosen();
    });
    sheet.body->addWidget(option);
    return option;
}

// The sheet takes the keyboard on `first`, else on its first entry; Esc closes it and the focus
// goes back to the field that opened it.
void giveKeyboard(const Sheet &sheet, QWidget *first = nullptr)
{
    if (!first) {
        // The close button was added before the entries, so it would otherwise be found first. In
        // the visitors sheet the search ends at "AdultsMinus".
        for (QPushButton *b : sheet.layer->findChildren<QPushButton *>())
            if (b->objectName() != QLatin1String("sheetClose")) {
                first = b;
                break;
            }
    }
    sheet.layer->takeKeyboard(first);
}

} // namespace

// The desktop summary: "Kindly select a monument." until a monument is chosen, then the booking
// and its amounts. Built once per layout; each change of the booking updates its texts.
class BookingSummary : public QWidget
{
public:
    // Makes both pages once with empty labels; show fills them later. `titles` and `amounts` scale
    // the font sizes, which is why a new size class needs a new panel.
    BookingSummary(double titles, double amounts, const std::function<void()> &reset)
    {
        setObjectName(QStringLiteral("summaryPanel"));
        m_pages = new QStackedLayout(this);

        auto *empty = new QWidget;
        auto *emptyColumn = new QVBoxLayout(empty);
        emptyColumn->addStretch();
        emptyColumn->addWidget(picture(QStringLiteral("select_monument.png"), 120));
        auto *hint = label(QStringLiteral("Kindly select a monument."), 16 * titles,
                           QFont::DemiBold, QStringLiteral("selectMonumentHint"));
        hint->setAlignment(Qt::AlignCenter);
        emptyColumn->addWidget(hint);
        emptyColumn->addStretch();
        // show selects pages by index, so the order counts: the hint is 0, the summary 1.
        m_pages->addWidget(empty);

        auto *filled = new QWidget;
        auto *column = new QVBoxLayout(filled);
        column->addWidget(label(QStringLiteral("Summary"), 18 * titles, QFont::Bold));
        auto *row = new QHBoxLayout;
        for (Pair &pair : m_pairs) {
            auto *stack = new QVBoxLayout;
            pair.caption
                = label(QString(), 13 * titles, QFont::Normal, QStringLiteral("summaryCaption"));
            pair.value
                = label(QString(), 15 * titles, QFont::DemiBold, QStringLiteral("summaryValue"));
            stack->addWidget(pair.caption);
            stack->addWidget(pair.value);
            row->addLayout(stack);
            row->addSpacing(24);
        }
        // These three captions are fixed. Those of pairs 1 and 2 depend on the counts and are set
        // in show.
        m_pairs[0].caption->setText(QStringLiteral("Monument"));
        m_pairs[3].caption->setText(QStringLiteral("Visit Date"));
        m_pairs[4].caption->setText(QStringLiteral("Time"));
        row->addStretch();
        m_reset = new QPushButton(QStringLiteral("✕"));
        m_reset->setObjectName(QStringLiteral("resetButton"));
        m_reset->setFlat(true);
        // The connection stores its own copy of the function, so the caller's reference need not
        // outlive the constructor.
        connect(m_reset, &QPushButton::clicked, this, reset);
        row->addWidget(m_reset, 0, Qt::AlignTop);
        column->addLayout(row);

        auto *grid = new QGridLayout;
        grid->setHorizontalSpacing(28);
        // The empty first column takes the spare width and pushes the three text columns to the
        // right.
        grid->setColumnStretch(0, 1);
        for (int r = 0; r < int(m_lines.size()); ++r) {
            Line &line = m_lines[r];
            line.what = label(QString(), 15 * amounts);
            line.price = label(QString(), 15 * amounts);
            line.amount
                = label(QString(), 15 * amounts, QFont::Normal, QStringLiteral("amount%1").arg(r));
            grid->addWidget(line.what, r, 1, Qt::AlignRight);
            grid->addWidget(line.price, r, 2, Qt::AlignRight);
            grid->addWidget(line.amount, r, 3, Qt::AlignRight);
        }
        // With five lines the rule stands in row 5 and the total in row 6; both move down if
        // m_lines grows.
        const int below = int(m_lines.size());
        auto *rule = new QFrame;
        rule->setFrameShape(QFrame::HLine);
        grid->addWidget(rule, below, 1, 1, 3);
        grid->addWidget(label(QStringLiteral("Total Amount"), 16 * amounts, QFont::Bold), below + 1,
                        1, 1, 2, Qt::AlignRight);
        m_total = label(QString(), 16 * amounts, QFont::Bold, QStringLiteral("totalAmount"));
        grid->addWidget(m_total, below + 1, 3, Qt::AlignRight);
        column->addLayout(grid);
        column->addStretch();
        m_pages->addWidget(filled);
    }

    QPushButton *resetButton() const { return m_reset; }

    // Writes the booking into the labels. The name hides QWidget::show for callers holding a
    // BookingSummary. Without a monument the hint page is selected and the method returns, leaving
    // old texts on the page that is not displayed.
    void show(const BookingState &booking)
    {
        m_pages->setCurrentIndex(booking.monumentText.isEmpty() ? 0 : 1);
        if (booking.monumentText.isEmpty())
            return;
        const int adults = booking.adults(), children = booking.children();
        // The clock is read at each update, so date and time are those of the last change to the
        // booking and do not tick on.
        const QDateTime now = Clock::current().nowLocal();
        m_pairs[0].value->setText(booking.monumentText);
        // Counts of 0 and 1 both take the singular caption.
        m_pairs[1].caption->setText(adults < 2 ? QStringLiteral("Adult")
                                               : QStringLiteral("Adults"));
        m_pairs[1].value->setText(QString::number(adults));
        m_pairs[2].caption->setText(children < 2 ? QStringLiteral("Child")
                                                 : QStringLiteral("Children"));
        m_pairs[2].value->setText(QString::number(children));
        m_pairs[3].value->setText(dayMonthYearText(now.date()));
        m_pairs[4].value->setText(now.toString(QStringLiteral("HH:mm")));

        const OrderAmounts amounts = booking.amounts();
        m_lines[0].set(QString::number(adults) + QStringLiteral(" Adult"),
                       QStringLiteral("x ₹") + QString::number(booking.adultPrice()),
                       QStringLiteral("₹") + QString::number(booking.adultLineAmount()));
        m_lines[1].set(QString::number(children) + QStringLiteral(" Child"),
                       QStringLiteral("x ₹") + QString::number(booking.childPrice()),
                       QStringLiteral("₹") + QString::number(booking.childLineAmount()));
        for (int i = 0; i < 3; ++i) {
            Line &line = m_lines[2 + i];
            const bool charged = i < amounts.charges.size();
            for (QLabel *l : { line.what, line.price, line.amount })
                l->setVisible(charged);
            if (!charged)
                continue;
            const OrderAmounts::Charge &c = amounts.charges.at(i);
            line.set(c.name,
                     QString::number(c.visitors) + QStringLiteral(" x ₹") + realText(c.each),
                     QStringLiteral("₹") + realText(c.total));
        }
        m_total->setText(QStringLiteral("₹") + amounts.totalText());
    }

private:
    struct Pair
    {
        QLabel *caption = nullptr;
        QLabel *value = nullptr;
    };
    struct Line
    {
        QLabel *what = nullptr;
        QLabel *price = nullptr;
        QLabel *amount = nullptr;
        void set(const QString &a, const QString &b, const QString &c)
        {
            what->setText(a);
            price->setText(b);
            amount->setText(c);
        }
    };
    QStackedLayout *m_pages;
    // In order: monument, adults, children, visit date, time. show addresses them by these
    // indexes.
    std::array<Pair, 5> m_pairs;
    std::array<Line, 5> m_lines; // adults, children, then up to three charges
    QLabel *m_total = nullptr;
    QPushButton *m_reset = nullptr;
};

// m_booking takes the user name from m_session, since `session` has already been moved from. The
// controllers belong to the screen and not to a body, so their texts survive each rebuild. They
// start at one adult, no children and cash.
HomePage::HomePage(SessionValues session, bool online, QWidget *parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_booking(m_session.userName)
    , m_visitorType(new TextController(QString(), this))
    , m_monument(new TextController(QString(), this))
    , m_adults(new TextController(QStringLiteral("1"), this))
    , m_children(new TextController(QStringLiteral("0"), this))
    , m_payment(new TextController(QStringLiteral("Cash"), this))
{
    setObjectName(QStringLiteral("HomePage"));
    Navigator::fitNewScreen(this);
    m_root = new QVBoxLayout(this);
    m_root->setContentsMargins(0, 0, 0, 0);
    m_root->setSpacing(0);
    m_root->addWidget(new CustomAppBar(m_session));
    // The app bar and footer are made once; redraw puts the body between them at index 1 and shows
    // or hides the footer.
    m_root->addWidget(new CustomFooter(m_session.userName, m_session.counterName));
    installKeys();

    // The check waits for the first turn of the event loop, when the screen stands in its window
    // and the prompt can cover it.
    if (online)
        QTimer::singleShot(0, this, [this] { checkForUnSyncedData(); });
    // No body exists yet, so the refresh inside this call builds the first one.
    fetchMonumentListFromDatabase();
}

HomePage::~HomePage() = default;

// Offers to sync when there are orders waiting. Without a connection it returns before the
// database is asked.
void HomePage::checkForUnSyncedData()
{
    if (!Connectivity::current().isConnected())
        return;
    int pending = 0;
    const bool checked = activity_log::logAndEnd(
        kModule, { QStringLiteral("Get sync details"), QStringLiteral("Get Sync details") },
        m_session.userName, [&] { pending = DatabaseService::instance().countPendingSync(); });
    // A count that failed leaves `pending` at 0 and tells nothing, so it is treated like an empty
    // queue: no prompt.
    if (!checked || pending == 0)
        return;
    // The prompt can outlast this screen, so its callback holds a guarded pointer and its own copy
    // of the counter name.
    QPointer<HomePage> self(this);
    const QString counterName = m_session.counterName;
    // The prompt stays over whatever screen comes next; its button syncs only while this one lives.
    runDetached(CustomAlertDailog::showSyncAlertModal(window(), [self, counterName] {
        if (self)
            runDetached(runSync(self, counterName));
    }));
}

// Widths from 1450 up give 1.0; 1449 gives 0.9.
double HomePage::titleScale(int width)
{
    return width >= 1450 ? 1.0 : 0.9;
}

// The steps are tested from the widest down, and the lower limits are exclusive: 1450 gives 1.0,
// 1351 gives 0.9, 1350 gives 0.8, 1200 gives 0.7 and 800 gives 0.6.
double HomePage::amountScale(int width)
{
    if (width >= 1450)
        return 1.0;
    if (width > 1350)
        return 0.9;
    if (width > 1200)
        return 0.8;
    if (width > 800)
        return 0.7;
    return 0.6;
}

// Copies the booking into the controllers. The category is compared with the value last pushed and
// not with the controller's text; otherwise each refresh would wipe out the choice the row made
// for itself.
void HomePage::syncControllers()
{
    m_monument->setText(m_booking.monumentText);
    // The category row chose its first option for itself when it first appeared with none
    // matching; the booking's category replaces that once it changes.
    if (m_booking.visitorTypeText != m_pushedVisitorType) {
        m_pushedVisitorType = m_booking.visitorTypeText;
        m_visitorType->setText(m_booking.visitorTypeText);
    }
    m_adults->setText(m_booking.adultsText);
    m_children->setText(m_booking.childrenText);
    m_payment->setText(m_booking.paymentMethodText);
}

void HomePage::startNewBooking()
{
    // Read before the step is reset: a summary page must be replaced by the form, while an
    // ordinary form can simply be updated.
    const bool wasSummary = m_summaryStep;
    // A new state drops the old monument, category and counts together; the monument list must
    // then be fetched again.
    m_booking = BookingState(m_session.userName);
    m_summaryStep = false;
    // Lets the form accept the next sale even if the last one left the flag set.
    m_proceeding = false;
    m_booking.fetchMonumentListFromDatabase();
    if (wasSummary)
        redraw();
    else
        refresh();
    focusFirstControl();
}

void HomePage::fetchMonumentListFromDatabase()
{
    m_booking.fetchMonumentListFromDatabase();
    refresh();
}

void HomePage::chooseMonument(const QString &monumentName)
{
    m_booking.chooseMonument(monumentName);
    refresh();
}

// The operator's own choice also moves the keyboard on: the form is now open, so the desktop focus
// goes to the visitor counts and the mobile one to "View Summary". chooseMonument alone leaves the
// focus where it is.
void HomePage::pickMonument(const QString &monumentName)
{
    chooseMonument(monumentName);
    focusFirstControl();
}

// On the desktop the list belongs to the toggle's single button, so a click on it stands in for
// the mouse. The mobile layout opens a sheet, and its summary page does nothing.
void HomePage::openMonumentList()
{
    if (isDesktopLayout()) {
        if (m_monumentToggle && m_monumentToggle->button(0))
            m_monumentToggle->button(0)->click();
    } else if (!m_summaryStep) {
        openMonumentSheet();
    }
}

void HomePage::keyPressEvent(QKeyEvent *event)
{
    // A digit no control of the form took (a count typed before the monument was chosen).
    const QString text = event->text();
    // Keypad digits carry KeypadModifier, which is masked out, so 7 on the keypad counts like 7 on
    // the main row, while a digit with Alt held is passed on. The digit itself is not stored; it
    // just leads to the list.
    if (!m_booking.formEnabled() && text.size() == 1 && text.at(0).isDigit()
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        openMonumentList();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HomePage::onVisitorTypeChangeHandler(const QString &visitorType)
{
    m_booking.onVisitorTypeChangeHandler(visitorType);
    refresh();
}

void HomePage::resetHandler()
{
    // Asked before the refresh, because the reset button is hidden along with the summary page and
    // can no longer hold the focus afterwards.
    const bool fromReset = m_summary && QApplication::focusWidget() == m_summary->resetButton();
    m_booking.resetHandler();
    refresh();
    // The reset button has gone with the summary: the next thing to do is choosing a monument.
    if (fromReset && m_monumentToggle && m_monumentToggle->button(0))
        m_monumentToggle->button(0)->setFocus(Qt::OtherFocusReason);
}

// The step decides which body redraw builds, so a refresh would not be enough here.
void HomePage::setSummaryStep(bool summary)
{
    m_summaryStep = summary;
    redraw();
    focusFirstControl();
}

// Gathers what forces a rebuild when it changes. A desktop width of 1400 in a window 800 high
// gives scales 0.9 and 0.9 and a card height of 470. All compact widths give the same result, so
// resizing within them rebuilds nothing.
HomePage::Sizing HomePage::sizingFor(int width, int windowHeight)
{
    const bool desktop = width > compactWidth;
    if (!desktop)
        return { false, 1.0, 1.0, 0 };
    return { true, titleScale(width), amountScale(width), windowHeight > 750 ? 470 : 440 };
}

// Leaves 20 on either side until the card reaches 1050: a width of 1000 gives 960, and from 1090
// up it stays 1050.
int HomePage::cardWidth(int width)
{
    return std::min(1050, width - 40);
}

void HomePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (sizingFor(width(), window()->height()) != m_sizing) {
        // The control that had the keyboard is found again by name in the new layout.
        QWidget *focus = QApplication::focusWidget();
        // The name is copied before redraw, since the focused widget belongs to the body about to
        // be replaced.
        const QString focused = focus && isAncestorOf(focus) ? focus->objectName() : QString();
        redraw();
        if (!focused.isEmpty() && m_body)
            if (QWidget *again = m_body->findChild<QWidget *>(focused); again && again->isEnabled())
                again->setFocus(Qt::OtherFocusReason);
    } else if (m_card) {
        // The same size class: the card's width alone depends on the exact width, so it is
        // adjusted without a rebuild.
        m_card->setFixedWidth(cardWidth(width()));
    }
}

void HomePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The keyboard starts on the form, not on the navigation bar; once the screen stands in its
    // window (a prompt opened over it keeps it).
    QTimer::singleShot(0, this, [this] {
        QWidget *focus = QApplication::focusWidget();
        if (!focus || !m_body || !m_body->isAncestorOf(focus))
            focusFirstControl();
    });
}

// Puts the keyboard on the next thing to do. While the form is locked this is the monument; once
// open, it is the visitor counts on the desktop, "View Summary" on the mobile form and "Proceed"
// on the mobile summary. A hidden screen, or a target that is disabled or takes no focus, leaves
// the focus alone.
void HomePage::focusFirstControl()
{
    if (!isVisible())
        return;
    QWidget *target = nullptr;
    if (isDesktopLayout())
        target = m_booking.formEnabled() && m_visitors
            ? m_visitors->field()
            : (m_monumentToggle ? m_monumentToggle->button(0) : nullptr);
    else if (!m_summaryStep)
        target = m_booking.formEnabled() ? m_viewSummary.data() : m_mobileMonument.data();
    else if (m_body)
        target = m_body->findChild<QPushButton *>(QStringLiteral("proceedButton"));
    if (target && target->isEnabled() && target->focusPolicy() != Qt::NoFocus)
        target->setFocus(Qt::OtherFocusReason);
}

// Builds the body for the present width and step. The controllers are synced first because the new
// widgets are built on them, and m_sizing is set first because buildDesktop reads its scales and
// height.
void HomePage::redraw()
{
    syncControllers();
    m_sizing = sizingFor(width(), window()->height());
    QWidget *body = isDesktopLayout() ? buildDesktop()
        : m_summaryStep               ? buildMobileSummary()
                                      : buildMobileForm();
    replaceInLayout(m_root, m_body, body, 1, 1);
    // The footer belongs to the desktop layout.
    if (QWidget *footer = findChild<CustomFooter *>())
        footer->setVisible(isDesktopLayout());
    // The body is in place and m_sizing is current, so this call fills in the values and does not
    // come back to redraw. Setting m_sizing any later would make the two call each other.
    refresh();
}

// Updates the present body, or rebuilds it if it is missing or made for another size class. The
// mobile summary has no update branch: its texts are fixed when it is built, so showing a changed
// booking there takes a redraw.
void HomePage::refresh()
{
    if (!m_body || sizingFor(width(), window()->height()) != m_sizing) {
        redraw();
        return;
    }
    syncControllers();
    if (isDesktopLayout())
        refreshDesktop();
    else if (!m_summaryStep)
        refreshMobileForm();
}

// Gives one option that carries the whole list of names. Its value is the chosen monument, empty
// before a choice, when the label reads "Monuments".
QList<CustomToggleButtonMenu> HomePage::monumentOptions() const
{
    QStringList names;
    for (const Monuments &m : m_booking.monumentList())
        names << m.monumentName;
    const QString label
        = m_booking.monumentText.isEmpty() ? QStringLiteral("Monuments") : m_booking.monumentText;
    return { { m_booking.monumentText, label, false, true, names } };
}

QList<CustomToggleButtonMenu> HomePage::visitorTypeOptions() const
{
    QList<CustomToggleButtonMenu> types;
    for (const QString &t : m_booking.visitorTypeOptions(true))
        types.append({ t, t });
    return types;
}

// Needs the widgets buildDesktop made. The monument toggle is left enabled, because choosing there
// is what opens the rest of the form.
void HomePage::refreshDesktop()
{
    const bool enabled = m_booking.formEnabled();
    m_monumentToggle->setOptions(monumentOptions());
    m_monumentToggle->button(0)->setToolTip(
        QStringLiteral("Space opens the list; Up, Down or a letter, then Enter"));
    const QList<CustomToggleButtonMenu> types = visitorTypeOptions();
    // The sizes are compared first, so the loop below does not read past the end of the shorter
    // list. An unchanged list is not set again.
    bool sameTypes = types.size() == m_typeToggle->options().size();
    for (qsizetype i = 0; sameTypes && i < types.size(); ++i)
        sameTypes = types[i].value == m_typeToggle->options()[i].value;
    if (!sameTypes)
        m_typeToggle->setOptions(types);
    // The first categories name their keys, index 0 being F1. Categories past categoryKeys get an
    // empty text, which also clears a tip from an earlier list.
    for (int i = 0; i < types.size(); ++i)
        if (QPushButton *b = m_typeToggle->button(i))
            b->setToolTip(i < categoryKeys ? QStringLiteral("F%1").arg(i + 1) : QString());
    m_typeToggle->setEnabled(enabled);
    m_visitors->setDisabled(!enabled);
    m_paymentToggle->setEnabled(enabled);
    m_proceed->setEnabled(enabled);
    m_summary->show(m_booking);
}

// Builds the desktop card. The toggles and the counts work on the screen's shared controllers, so
// a rebuild carries their values over, while their callbacks bring the operator's choices back
// into m_booking.
QWidget *HomePage::buildDesktop()
{
    const double titles = m_sizing.titles;
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("homeDesktop"));
    theme::setRole(page, "fortBackground");
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(20, 40, 20, 20);

    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("bookingCard"));
    theme::setRole(card, "card");
    card->setFixedSize(cardWidth(width()), m_sizing.cardHeight);
    m_card = card;
    outer->addWidget(card, 0, Qt::AlignHCenter | Qt::AlignTop);
    outer->addStretch();
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 16, 24, 16);

    auto *first = new QHBoxLayout;
    // The city comes from the session and cannot be changed here; its controller is a child of the
    // card and is destroyed with it.
    first->addWidget(new CustomToggleButton(
        QStringLiteral("City"), titles, { { m_session.cityName, m_session.cityName } },
        new TextController(m_session.cityName, card), {}, /*readOnly=*/true));
    m_monumentToggle
        = new CustomToggleButton(QStringLiteral("Select Monument"), titles, monumentOptions(),
                                 m_monument, [this](const QString &name) { pickMonument(name); });
    m_monumentToggle->setObjectName(QStringLiteral("monumentToggle"));
    first->addWidget(m_monumentToggle);
    m_typeToggle = new CustomToggleButton(
        QStringLiteral("Visitor Type"), titles, visitorTypeOptions(), m_visitorType,
        [this](const QString &t) { onVisitorTypeChangeHandler(t); });
    m_typeToggle->setObjectName(QStringLiteral("visitorTypeToggle"));
    first->addWidget(m_typeToggle);
    first->addStretch();
    column->addLayout(first);

    auto *second = new QHBoxLayout;
    m_visitors = new VisitorDropdown(
        m_adults, m_children,
        [this](const QString &a, const QString &c) {
            // The counts go straight into the booking, and the summary alone is updated after
            // them. The summary is made further down in this method, hence the check before its
            // use.
            m_booking.adultsText = a;
            m_booking.childrenText = c;
            if (m_summary)
                m_summary->show(m_booking);
        },
        !m_booking.formEnabled(), titles);
    m_visitors->setObjectName(QStringLiteral("visitorDropdown"));
    m_visitors->field()->setToolTip(QStringLiteral("F5, or type the number of adults"));
    second->addWidget(m_visitors, 0, Qt::AlignBottom);
    // The summary panel does not show the payment method, so storing the choice is enough and no
    // refresh follows.
    m_paymentToggle = new CustomToggleButton(
        QStringLiteral("Payment Method"), titles,
        { { QStringLiteral("Cash"), QStringLiteral("Cash") },
          { QStringLiteral("Credit/Debit card"), QStringLiteral("Credit/Debit card"), true } },
        m_payment, [this](const QString &p) { m_booking.paymentMethodText = p; });
    second->addWidget(m_paymentToggle, 0, Qt::AlignBottom);
    second->addStretch();
    m_proceed = new QPushButton(QStringLiteral("Proceed"));
    m_proceed->setObjectName(QStringLiteral("proceedButton"));
    m_proceed->setToolTip(QStringLiteral("F12"));
    theme::setRole(m_proceed, "primary");
    connect(m_proceed, &QPushButton::clicked, this, &HomePage::proceedHandler);
    second->addWidget(m_proceed, 0, Qt::AlignBottom);
    column->addLayout(second);

    auto *divider = new QFrame;
    divider->setFixedHeight(1);
    theme::setRole(divider, "goldRule");
    column->addWidget(divider);
    // Both scales are fixed for the panel's lifetime; redraw makes a new panel when sizingFor
    // returns others.
    m_summary = new BookingSummary(titles, m_sizing.amounts, [this] { resetHandler(); });
    column->addWidget(m_summary, 1);
    return page;
}

// Builds the compact form. The four picker buttons start without text: the refresh at the end of
// redraw fills in the values or placeholders and decides which are enabled.
QWidget *HomePage::buildMobileForm()
{
    const auto [page, column] = bannerPage(QStringLiteral("homeMobileForm"));
    auto *fields = new QVBoxLayout;
    fields->setContentsMargins(16, 8, 16, 8);
    column->addLayout(fields);

    fields->addWidget(label(QStringLiteral("Select City"), 14, QFont::DemiBold));
    fields->addWidget(new CustomTextField(QStringLiteral("Enter city name"),
                                          new TextController(m_session.cityName, page), false,
                                          /*readOnly=*/true));
    // Makes one caption with its picker button, taking the method that opens the matching sheet as
    // a member pointer. The lambda refers to locals, so it must not be kept beyond this method.
    auto field = [&](const QString &caption, const QString &name, void (HomePage::*open)()) {
        fields->addWidget(label(caption, 14, QFont::DemiBold));
        auto *b = new QPushButton;
        b->setObjectName(name);
        theme::setRole(b, "pickerField");
        connect(b, &QPushButton::clicked, this, open);
        fields->addWidget(b);
        return b;
    };
    m_mobileMonument = field(QStringLiteral("Monuments"), QStringLiteral("mobileMonument"),
                             &HomePage::openMonumentSheet);
    m_mobileType = field(QStringLiteral("Visitor Type"), QStringLiteral("mobileVisitorType"),
                         &HomePage::openVisitorTypeSheet);
    m_mobileVisitors = field(QStringLiteral("No of Visitors"), QStringLiteral("mobileVisitors"),
                             &HomePage::openVisitorsSheet);
    m_mobilePayment = field(QStringLiteral("Payment Method"), QStringLiteral("mobilePayment"),
                            &HomePage::openPaymentSheet);
    fields->addSpacing(12);
    m_viewSummary = new QPushButton(QStringLiteral("View Summary"));
    m_viewSummary->setObjectName(QStringLiteral("viewSummaryButton"));
    m_viewSummary->setToolTip(QStringLiteral("F12"));
    theme::setRole(m_viewSummary, "primary");
    connect(m_viewSummary, &QPushButton::clicked, this, [this] { setSummaryStep(true); });
    fields->addWidget(m_viewSummary);
    column->addStretch();
    return page;
}

// Shows the booking on the picker buttons. The monument picker is always active, as it unlocks the
// others.
void HomePage::refreshMobileForm()
{
    const bool enabled = m_booking.formEnabled();
    const auto show
        = [](QPushButton *b, const QString &text, const QString &placeholder, bool active) {
              b->setText(text.isEmpty() ? placeholder : plainButtonText(text));
              // Set along with the text, so a placeholder can be styled apart from a chosen value
              // and loses that look once something is chosen.
              theme::setStyleProperty(b, "placeholder", text.isEmpty());
              b->setEnabled(active);
          };
    show(m_mobileMonument, m_booking.monumentText, QStringLiteral("Select a Monument"), true);
    show(m_mobileType, m_booking.visitorTypeText, QStringLiteral("Select Visitor Type"), enabled);
    show(m_mobilePayment, m_booking.paymentMethodText, QStringLiteral("Select Payment Method"),
         enabled);
    // Two adults and one child read "Adults: 2, Childs: 1".
    m_mobileVisitors->setText(QStringLiteral("Adults: ") + m_booking.adultsText
                              + QStringLiteral(", Childs: ") + m_booking.childrenText);
    m_mobileVisitors->setEnabled(enabled);
    m_viewSummary->setEnabled(enabled);
}

// Builds a snapshot of the booking: texts, amounts and time are read now and stay until the page
// is built again. "Edit" returns to the form with the booking unchanged.
QWidget *HomePage::buildMobileSummary()
{
    const auto [page, column] = bannerPage(QStringLiteral("homeMobileSummary"));
    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 8, 16, 8);
    column->addLayout(body);
    auto *head = new QHBoxLayout;
    head->addWidget(label(QStringLiteral("Summary"), 18, QFont::Bold));
    head->addStretch();
    auto *edit = new QPushButton(QStringLiteral("✎ Edit"));
    edit->setObjectName(QStringLiteral("editButton"));
    edit->setFlat(true);
    connect(edit, &QPushButton::clicked, this, [this] { setSummaryStep(false); });
    head->addWidget(edit);
    body->addLayout(head);
    body->addWidget(new DottedLine);
    body->addWidget(new TicketRow(QStringLiteral("Monuments"), m_booking.monumentText));
    body->addWidget(new TwoColumnRow(QStringLiteral("Adult(s)"), m_booking.adultsText,
                                     QStringLiteral("Children"), m_booking.childrenText));
    body->addWidget(new TicketRow(QStringLiteral("Visitor Type"), m_booking.visitorTypeText));
    const QDateTime now = Clock::current().nowLocal();
    body->addWidget(
        new TicketRow(QStringLiteral("Visit Date & Time"),
                      dayMonthYearText(now.date()) + now.toString(QStringLiteral(" HH:mm"))));
    body->addWidget(label(QStringLiteral("Amount"), 14, QFont::DemiBold));
    auto *grid = new QGridLayout;
    int r = 0;
    // Adds one row and moves `r` on, so the grid takes any number of charges. With one charge the
    // lines fill rows 0 to 2, the rule stands in row 3 and the total in row 4.
    const auto line = [&](const QString &what, const QString &amount) {
        grid->addWidget(label(what, 14), r, 0);
        grid->addWidget(label(amount, 14, QFont::Normal, QStringLiteral("mobileAmount%1").arg(r)),
                        r, 1, Qt::AlignRight);
        ++r;
    };
    const int adults = m_booking.adults(), children = m_booking.children();
    line(QString::number(adults) + QStringLiteral(" Adult X ")
             + QString::number(m_booking.adultPrice()),
         QStringLiteral("₹ ") + QString::number(m_booking.adultLineAmount()));
    line(QString::number(children) + QStringLiteral(" Children X ")
             + QString::number(m_booking.childPrice()),
         QStringLiteral("₹ ") + QString::number(m_booking.childLineAmount()));
    const OrderAmounts amounts = m_booking.amounts();
    for (const OrderAmounts::Charge &c : amounts.charges)
        line(c.name + QStringLiteral(" ") + QString::number(c.visitors) + QStringLiteral(" X ")
                 + realText(c.each),
             QStringLiteral("₹ ") + realText(c.total));
    auto *rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    grid->addWidget(rule, r++, 0, 1, 2);
    grid->addWidget(label(QStringLiteral("Total"), 15, QFont::Bold), r, 0);
    grid->addWidget(label(QStringLiteral("₹ ") + amounts.totalText(), 15, QFont::Bold,
                          QStringLiteral("mobileTotal")),
                    r, 1, Qt::AlignRight);
    body->addLayout(grid);
    auto *proceed = new QPushButton(QStringLiteral("Proceed"));
    // focusFirstControl looks this button up by name on the summary page.
    proceed->setObjectName(QStringLiteral("proceedButton"));
    proceed->setToolTip(QStringLiteral("F12"));
    theme::setRole(proceed, "primary");
    connect(proceed, &QPushButton::clicked, this, &HomePage::proceedHandler);
    body->addSpacing(12);
    body->addWidget(proceed);
    column->addStretch();
    return page;
}

void HomePage::installKeys()
{
    // Window-wide: they work wherever the keyboard is on this screen, and not while another
    // screen or a dialog stands over it.
    for (int i = 0; i < categoryKeys; ++i) {
        // Qt numbers the function keys consecutively, so index 2 is F3. F5 has its own use below:
        // with more than four category keys it would be bound twice, and Qt would report the key
        // as ambiguous instead of activating either shortcut.
        auto *key = new QShortcut(QKeySequence(Qt::Key_F1 + i), this);
        connect(key, &QShortcut::activated, this, [this, i] { chooseCategoryByKey(i); });
    }
    connect(new QShortcut(QKeySequence(Qt::Key_F5), this), &QShortcut::activated, this,
            &HomePage::openVisitorCounts);
    connect(new QShortcut(QKeySequence(Qt::Key_F12), this), &QShortcut::activated, this,
            &HomePage::proceedByKey);
}

// The desktop clicks the category's button, so the toggle goes through the same steps as with the
// mouse. The mobile layout has no such row and calls the handler directly. A key beyond the last
// category does nothing.
void HomePage::chooseCategoryByKey(int index)
{
    if (!m_booking.formEnabled())
        return;
    if (isDesktopLayout()) {
        if (m_typeToggle && m_typeToggle->button(index) && m_typeToggle->button(index)->isEnabled())
            m_typeToggle->button(index)->click();
        return;
    }
    const QStringList types = m_booking.visitorTypeOptions(false);
    if (index < types.size())
        onVisitorTypeChangeHandler(types.at(index));
}

// Opens the counts in whichever form the layout has, a panel or a sheet. A locked form ignores the
// key, since no monument has been chosen yet.
void HomePage::openVisitorCounts()
{
    if (!m_booking.formEnabled())
        return;
    if (isDesktopLayout()) {
        if (m_visitors)
            m_visitors->openPanel();
    } else if (!m_summaryStep) {
        openVisitorsSheet();
    }
}

// F12 does the next step and not always the sale: a locked form opens the monument list, the
// mobile form goes to its summary, and just the desktop form and the mobile summary go on to
// proceedHandler. On the phone-sized layout an order therefore takes two presses.
void HomePage::proceedByKey()
{
    if (!m_booking.formEnabled()) {
        openMonumentList();
        return;
    }
    if (!isDesktopLayout() && !m_summaryStep) {
        setSummaryStep(true);
        return;
    }
    // Counts being typed are taken as they stand.
    if (m_visitors && m_visitors->isPanelOpen())
        m_visitors->apply();
    proceedHandler();
}

void HomePage::openMonumentSheet()
{
    const Sheet sheet
        = openSheet(this, QStringLiteral("monumentSheet"), QStringLiteral("Select Monuments"));
    QPushButton *current = nullptr;
    for (const Monuments &m : m_booking.monumentList()) {
        // Copied, because the click comes long after the loop's reference has ended.
        const QString name = m.monumentName;
        QPushButton *entry
            = addSheetOption(sheet, name, this, [this, name] { pickMonument(name); });
        if (name == m_booking.monumentText)
            current = entry;
    }
    // The keyboard starts on the present monument. Before a first choice `current` is null, and
    // giveKeyboard takes the first entry.
    giveKeyboard(sheet, current);
}

void HomePage::openVisitorTypeSheet()
{
    const Sheet sheet = openSheet(this, QStringLiteral("visitorTypeSheet"),
                                  QStringLiteral("Select Visitor Type"), 0.4);
    QPushButton *current = nullptr;
    for (const QString &type : m_booking.visitorTypeOptions(false)) {
        QPushButton *entry
            = addSheetOption(sheet, type, this, [this, type] { onVisitorTypeChangeHandler(type); });
        // The current category is highlighted: white on the gold fill.
        const bool selected = type.compare(m_booking.visitorTypeText, Qt::CaseInsensitive) == 0;
        theme::setStyleProperty(entry, "selected", selected);
        if (selected)
            current = entry;
    }
    giveKeyboard(sheet, current);
}

void HomePage::openVisitorsSheet()
{
    const Sheet sheet
        = openSheet(this, QStringLiteral("visitorsSheet"), QStringLiteral("No of Visitors"));
    // The member pointer says which count the row changes, so one piece of code serves adults and
    // children, each with its own range.
    auto addRow = [&](const QString &caption, QString BookingState::*text, CountRange range) {
        auto *row = new QHBoxLayout;
        row->addWidget(label(caption, 15));
        row->addStretch();
        auto *minus = new QPushButton(QStringLiteral("−"));
        minus->setObjectName(caption + QStringLiteral("Minus"));
        auto *count = label(m_booking.*text, 15, QFont::Bold, caption + QStringLiteral("Count"));
        auto *plus = new QPushButton(QStringLiteral("+"));
        plus->setObjectName(caption + QStringLiteral("Plus"));
        row->addWidget(minus);
        row->addWidget(count);
        row->addWidget(plus);
        sheet.body->addLayout(row);
        // Each press writes to the booking at once, and steppedCount works out the new text from
        // the old one, the step and the range. Closing the sheet by any route therefore keeps the
        // counts; there is nothing to undo.
        auto step = [this, text, range, count](int delta) {
            m_booking.*text = BookingState::steppedCount(m_booking.*text, delta, range);
            count->setText(m_booking.*text);
        };
        connect(minus, &QPushButton::clicked, this, [step] { step(-1); });
        connect(plus, &QPushButton::clicked, this, [step] { step(+1); });
    };
    addRow(QStringLiteral("Adults"), &BookingState::adultsText, BookingState::adultRange);
    addRow(QStringLiteral("Children"), &BookingState::childrenText, BookingState::childRange);
    auto *done = new QPushButton(QStringLiteral("Done"));
    done->setObjectName(QStringLiteral("visitorsDone"));
    theme::setRole(done, "primary");
    sheet.body->addWidget(done);
    QPointer<OverlayLayer> layer = sheet.layer;
    connect(done, &QPushButton::clicked, this, [layer] {
        if (layer)
            layer->close();
    });
    // The form behind the sheet still shows the old counts until now. Listening to the layer
    // covers "Done", the close button and Esc alike.
    connect(sheet.layer, &OverlayLayer::closed, this, [this] { refresh(); });
    giveKeyboard(sheet);
}

void HomePage::openPaymentSheet()
{
    const Sheet sheet
        = openSheet(this, QStringLiteral("paymentSheet"), QStringLiteral("Select Payment Method"));
    QPushButton *cash = addSheetOption(sheet, QStringLiteral("Cash"), this, [this] {
        m_booking.paymentMethodText = QStringLiteral("Cash");
        refresh();
    });
    cash->setObjectName(QStringLiteral("paymentCash"));
    // The empty callback means that a press closes the sheet and leaves the payment method as it
    // was.
    QPushButton *card = addSheetOption(sheet, QStringLiteral("Credit/Debit Card"), this, [] {});
    card->setObjectName(QStringLiteral("paymentCard"));
    // Offered but not taken: greyed.
    theme::setStyleProperty(card, "inactive", true);
    giveKeyboard(sheet, cash);
}

// A button's slot cannot await a task, so the sale is started detached and proceed guards itself
// against a second start.
void HomePage::proceedHandler()
{
    runDetached(proceed());
}

// Sells the booking in two stages: the session check and the order in one turn, the confirmation
// screen in the next. `inputs` links them: it is filled just when an order exists, so an expired
// session, a refusal or an error leaves it empty and the form stays.
QCoro::Task<void> HomePage::proceed()
{
    // The session check may open the sign-in screen; a click that arrives while an order is
    // being handled must not write a second order.
    if (m_proceeding)
        co_return;
    m_proceeding = true;
    // Tested after each point where the screen may have been destroyed: the logged work, which can
    // open the sign-in screen, and the wait for the next turn.
    QPointer<HomePage> self(this);
    const activity_log::Entry entry { QStringLiteral("Proceed Click handler Function."),
                                      QStringLiteral("Proceed Click") };
    const QString userName = m_session.userName;
    std::optional<ConfirmInputs> inputs;
    // A store that cannot be written (a full disk) refuses every sale until the operator acts:
    // said, and the form stays as it was.
    SaleRefusal refusal = SaleRefusal::None;
    activity_log::logAndEnd(kModule, entry, userName, [&] {
        bool valid = false;
        try {
            valid = isSessionValid(m_session);
        } catch (const std::exception &e) {
            // The cause is noted for the message below, and the exception goes on so that
            // logAndEnd still sees the failure.
            refusal = refusalOf(e);
            throw;
        }
        if (!valid) {
            showSessionExpired(this, m_session);
            return;
        }
        const std::optional<CreatedOrder> order
            = createOrder(m_booking, m_session.counterName, &refusal);
        if (!order)
            return; // logged by createOrder
        // A copy of all the confirmation screen needs, taken from the booking and the new order,
        // so later changes to the form cannot alter what is shown.
        inputs
            = ConfirmInputs { m_session, m_booking.monumentText, order->monumentCode,
                              m_booking.visitorTypeText, m_booking.paymentMethodText,
                              // the counts the order stores
                              QString::number(m_booking.adults()),
                              QString::number(m_booking.children()), order->fee, order->orderNo };
    });
    if (const std::optional<QString> message = refusalMessage(refusal); message && self)
        showToastOrSnackBar(this, *message, false, true);
    if (inputs && self) {
        // The order is on the disk (a durable commit on this thread); the confirmation screen is
        // built in the next turn, so input, painting and timers are served between the two.
        co_await slices::nextTurn();
        // The operator may have left during that turn. The order stays stored, but there is no
        // screen left to open the confirmation from, and m_proceeding went with it.
        if (!self)
            co_return;
        activity_log::logAndEnd(kModule, entry, userName, [&] {
            Navigator *navigator = Navigator::of(this);
            if (!navigator)
                throw std::runtime_error("the booking screen is not shown");
            // The last use of `inputs`, so they can be moved out. The new screen reads its tickets
            // from the database by the order number.
            navigator->push(new ConfirmPage(std::move(*inputs)));
        });
    }
    // Reached after a refusal as well as after a push, so the form can sell again once the
    // operator is back on it.
    if (self)
        m_proceeding = false;
}
