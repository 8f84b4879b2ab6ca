/*
 * Shows the booking form of the signed-in counter and turns a filled form into an order. The
 * booking state holds the choices; most handlers change it and then call redraw, which copies it
 * into the text controllers, picks a sizing for the window and builds a new body. Wide windows get
 * one card with form and summary together, narrow ones a form step and a summary step whose fields
 * open sheets from the bottom. Visitor counts are the exception to the full redraw: the desktop
 * swaps only its summary panel, and the sheet redraws when it closes. Proceed checks the session,
 * writes the order and pushes the confirmation screen with a copy of the choices.
 */
#include "screen/home_page.h"

#include "screen/confirm_page.h"
#include "screen/sessionExpiry.h"
#include "screen/sync_loader.h"
#include "services/activityLog.h"
#include "services/clock.h"
#include "services/connectivity.h"
#include "services/databaseServices.h"
#include "services/detachedTask.h"
#include "services/sessionCheck.h"
#include "widgets/alertDailog.h"
#include "utils/textFormats.h"
#include "widgets/customAppBar.h"
#include "widgets/customNoOfVisitorSelection.h"
#include "widgets/customToggleButton.h"
#include "widgets/customtextfeild.h"
#include "widgets/displayPieces.h"
#include "widgets/footer.h"
#include "widgets/navigator.h"
#include "widgets/overlayLayer.h"
#include "widgets/textController.h"
#include "widgets/theme.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace {

const QString kModule = QStringLiteral("HomePage");

// Scales by height alone, so the width follows the picture's own proportions.
QLabel *picture(const QString &asset, int height)
{
    auto *l = new QLabel;
    const QPixmap pixmap(QStringLiteral(":/lib/assets/") + asset);
    l->setPixmap(pixmap.scaledToHeight(height, Qt::SmoothTransformation));
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// Keeps a sheet's panel at the bottom when the window is resized.
class SheetPlacer : public QObject
{
public:
    // The parent is the layer being watched, so the filter lives no longer than the widgets its
    // callback refers to.
    SheetPlacer(QObject *parent, std::function<void()> place) : QObject(parent), m_place(std::move(place)) { }
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Options are added after openSheet has placed the still empty panel, so its size hint
        // grows later. The layout request that follows is what gets the panel measured and placed
        // again; a resize alone would not cover this.
        if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)
            m_place();
        // False lets the event go on to the layer, which still has to handle its own resize and
        // layout.
        return false;
    }

private:
    // Runs on every matching event, so it must stay cheap and must not depend on being called
    // once.
    std::function<void()> m_place;
};

// A panel sliding up from the bottom of the window over a dark veil; a tap on the veil closes it.
struct Sheet
{
    // The caller fills the body after the sheet is already on screen, and uses the layer to close
    // it or to hear that it has closed.
    OverlayLayer *layer;
    QVBoxLayout *body;
};

// Builds the veil, the panel and its title row, shows them and returns the empty body for the
// caller to fill. A positive heightFraction fixes the panel's share of the window, while 0 lets
// the content decide through its size hint.
Sheet openSheet(QWidget *context, const QString &name, const QString &title, double heightFraction = 0)
{
    auto *layer = new OverlayLayer(context, QColor(0, 0, 0, 90));
    layer->setObjectName(name);
    auto *panel = new RaisedPanel(layer, 14);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 12, 16, 16);
    auto *head = new QHBoxLayout;
    head->addWidget(label(title, 16, QFont::Bold));
    head->addStretch();
    auto *close = new QPushButton(QStringLiteral("✕"));
    close->setObjectName(QStringLiteral("sheetClose"));
    close->setFlat(true);
    head->addWidget(close);
    column->addLayout(head);
    auto *body = new QVBoxLayout;
    column->addLayout(body);
    column->addStretch();
    QObject::connect(close, &QPushButton::clicked, layer, &OverlayLayer::close);
    QObject::connect(layer, &OverlayLayer::tappedOutside, layer, &OverlayLayer::close);
    // The top edge is the layer's height less the panel's, which keeps the panel on the bottom
    // edge. With a fraction of 0.4 and a layer 700 high, the panel is 280 high and starts at 420.
    auto place = [layer, panel, heightFraction] {
        const int h = heightFraction > 0 ? int(layer->height() * heightFraction) : panel->sizeHint().height();
        panel->setGeometry(0, layer->height() - h, layer->width(), h);
    };
    layer->show();
    layer->raise();
    panel->show();
    place();
    // The filter sees only events from here on, which is why the first placing is called directly.
    // The callback holds plain pointers to the layer and panel, and it can do so because the
    // filter is a child of the layer.
    layer->installEventFilter(new SheetPlacer(layer, place));
    return { layer, body };
}

// One choice of a sheet, added to its list: a press closes the sheet, then runs `chosen`.
QPushButton *addSheetOption(const Sheet &sheet, const QString &text, QObject *context, std::function<void()> chosen)
{
    auto *option = new QPushButton(text);
    theme::setRole(option, "sheetOption");
    // A guarded pointer, since the layer may already be gone when the click is handled.
    QPointer<OverlayLayer> layer = sheet.layer;
    // The context object is the receiver, so the connection ends with it and `chosen` cannot run
    // on a page that has been destroyed.
    QObject::connect(option, &QPushButton::clicked, context, [layer, chosen = std::move(chosen)] {
        if (layer)
            layer->close();
        // Runs after the sheet was told to close, so a redraw started by the choice comes second.
        // It runs even if the layer no longer exists.
        chosen();
    });
    sheet.body->addWidget(option);
    return option;
}

} // namespace


// The booking is built from m_session, not from the moved-from parameter, so m_session has to be
// declared before m_booking in the class. The starting texts of the controllers last only until
// the first redraw, which overwrites them with the booking's values.
HomePage::HomePage(SessionValues session, bool online, QWidget *parent)
    : QWidget(parent), m_session(std::move(session)), m_booking(m_session.userName),
      m_visitorType(new TextController(QString(), this)), m_monument(new TextController(QString(), this)),
      m_adults(new TextController(QStringLiteral("1"), this)), m_children(new TextController(QStringLiteral("0"), this)),
      m_payment(new TextController(QStringLiteral("Cash"), this))
{
    setObjectName(QStringLiteral("HomePage"));
    m_root = new QVBoxLayout(this);
    m_root->setContentsMargins(0, 0, 0, 0);
    m_root->setSpacing(0);
    // The app bar and footer are created once and stay; redraw replaces only the body between
    // them.
    m_root->addWidget(new CustomAppBar(m_session.cityCode, m_session.cityName, m_session.userName,
                                       m_session.passwordDigest, m_session.counterName));
    m_root->addWidget(new CustomFooter(m_session.userName, m_session.counterName));

    // The check waits for the first turn of the event loop, when the screen stands in its window
    // and the prompt can cover it.
    if (online)
        QTimer::singleShot(0, this, [this] { checkForUnSyncedData(); });
    // Ends in redraw, so this call also builds the first body. It runs before the queued check
    // above, which waits for the event loop.
    fetchMonumentListFromDatabase();
}

HomePage::~HomePage() = default;

// Offers a sync when the database holds unsynced records. Without a connection, after a failed
// count or with nothing pending it returns without a prompt.
void HomePage::checkForUnSyncedData()
{
    if (!Connectivity::current().isConnected())
        return;
    int pending = 0;
    // The closure fills `pending` by reference, and the result tells whether the count succeeded.
    // Both are needed, because a failed count would otherwise look like zero pending records.
    const bool checked = activity_log::logAndEnd(
            QStringLiteral("HomePage"), { QStringLiteral("Get sync details"), QStringLiteral("Get Sync details") },
            m_session.userName, [&] { pending = DatabaseService::instance().countPendingSync(); });
    if (!checked || pending == 0)
        return;
    // The prompt can outlive this page, so its callback takes a guarded pointer and its own copy
    // of the counter name instead of reading members through `this`.
    QPointer<HomePage> self(this);
    const QString counterName = m_session.counterName;
    // The prompt stays over whatever screen comes next; its button syncs only while this one lives.
    runDetached(CustomAlertDailog::showSyncAlertModal(window(), [self, counterName] {
        if (self)
            runDetached(runSync(self, counterName));
    }));
}

double HomePage::titleScale(int width)
{
    return width >= 1450 ? 1.0 : 0.9;
}

// The first limit is inclusive and the others are not: 1450 gives 1.0, 1351 gives 0.9, but exactly
// 1350 gives 0.8 and exactly 800 gives 0.6. The tests run from wide to narrow, so their order
// matters.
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

// Copies one way, from the booking to the controllers. The controllers belong to the page and are
// handed to each new body, so a stale text here would show up in the rebuilt fields.
void HomePage::syncControllers()
{
    m_monument->setText(m_booking.monumentText);
    m_visitorType->setText(m_booking.visitorTypeText);
    m_adults->setText(m_booking.adultsText);
    m_children->setText(m_booking.childrenText);
    m_payment->setText(m_booking.paymentMethodText);
}

// Reloads the list in the booking first, because the builders read the monument names from there.
void HomePage::fetchMonumentListFromDatabase()
{
    m_booking.fetchMonumentListFromDatabase();
    redraw();
}

// The whole body is rebuilt because the choice affects more than one field: the monument label,
// whether the other fields are enabled, and the summary.
void HomePage::chooseMonument(const QString &monumentName)
{
    m_booking.chooseMonument(monumentName);
    redraw();
}

void HomePage::onVisitorTypeChangeHandler(const QString &visitorType)
{
    m_booking.onVisitorTypeChangeHandler(visitorType);
    redraw();
}

// Resets only the booking. The step flag is left as it is, so a narrow window stays on the step it
// was showing.
void HomePage::resetHandler()
{
    m_booking.resetHandler();
    redraw();
}

// The flag is ignored by the desktop layout but kept, so a window widened during the summary step
// and narrowed again returns to that step.
void HomePage::setSummaryStep(bool summary)
{
    m_summaryStep = summary;
    redraw();
}

// Reduces a size to the few values that require a rebuild. All compact widths give the same
// result, so resizing within the compact range rebuilds nothing.
HomePage::Sizing HomePage::sizingFor(int width, int windowHeight)
{
    const bool desktop = width > compactWidth;
    if (!desktop)
        return { false, 1.0, 1.0, 0 };
    // The card height has two steps: a window 751 high gets 470, one of 750 gets 440.
    return { true, titleScale(width), amountScale(width), windowHeight > 750 ? 470 : 440 };
}

// The 40 taken off matches the 20 left and right margins of the desktop page. A width of 1000
// gives 960, and from 1090 up the card stays at 1050.
int HomePage::cardWidth(int width)
{
    return std::min(1050, width - 40);
}

// Rebuilds only when the sizing changes; otherwise it stretches the existing card, which leaves
// the open form and its widgets in place during a drag. The height comes from the window, as in
// redraw, so that both compare the same thing.
void HomePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (sizingFor(width(), window()->height()) != m_sizing)
        redraw();
    else if (m_card)
        m_card->setFixedWidth(cardWidth(width()));
}

// The order matters: the controllers and m_sizing must be current before a builder runs, since the
// builders pass the controllers to new widgets and take scales and card height from m_sizing.
void HomePage::redraw()
{
    syncControllers();
    m_sizing = sizingFor(width(), window()->height());
    QWidget *body = isDesktopLayout() ? buildDesktop() : m_summaryStep ? buildMobileSummary() : buildMobileForm();
    replaceInLayout(m_root, m_body, body, 1, 1);
    // The footer belongs to the desktop layout.
    if (QWidget *footer = findChild<CustomFooter *>())
        footer->setVisible(isDesktopLayout());
}

// Lays out two rows of fields above a summary panel. The widgets are new on each call, while the
// choices survive in the booking and in the page's controllers.
QWidget *HomePage::buildDesktop()
{
    const double titles = m_sizing.titles;
    // While this is false the visitor type, visitor counts, payment and Proceed are disabled. The
    // monument field is left active, as it is the way to start a booking.
    const bool enabled = m_booking.formEnabled();
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("homeDesktop"));
    theme::setRole(page, "fortBackground");
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(20, 40, 20, 20);

    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("bookingCard"));
    theme::setRole(card, "card");
    card->setFixedSize(cardWidth(width()), m_sizing.cardHeight);
    // Remembered so that resizeEvent can adjust the width without a rebuild.
    m_card = card;
    outer->addWidget(card, 0, Qt::AlignHCenter | Qt::AlignTop);
    outer->addStretch();
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 16, 24, 16);

    auto *first = new QHBoxLayout;
    // The city comes from the session and is read-only here, so its controller needs no place in
    // the page: it belongs to the card and goes with it.
    first->addWidget(new CustomToggleButton(QStringLiteral("City"), titles, { { m_session.cityName, m_session.cityName } },
                                            new TextController(m_session.cityName, card), {}, /*readOnly=*/true));
    QStringList names;
    for (const Monuments &m : m_booking.monumentList())
        names << m.monumentName;
    // Only the label falls back to a placeholder. The entry's value stays the booking's text, so
    // an unchosen monument remains empty and is not mistaken for one named "Monuments".
    const QString monumentLabel = m_booking.monumentText.isEmpty() ? QStringLiteral("Monuments") : m_booking.monumentText;
    auto *monuments = new CustomToggleButton(QStringLiteral("Select Monument"), titles,
                                             { { m_booking.monumentText, monumentLabel, false, true, names } }, m_monument,
                                             [this](const QString &name) { chooseMonument(name); });
    monuments->setObjectName(QStringLiteral("monumentToggle"));
    first->addWidget(monuments);
    QList<CustomToggleButtonMenu> types;
    for (const QString &t : m_booking.visitorTypeOptions(true))
        types.append({ t, t });
    auto *typeRow = new CustomToggleButton(QStringLiteral("Visitor Type"), titles, types, m_visitorType,
                                           [this](const QString &t) { onVisitorTypeChangeHandler(t); });
    typeRow->setObjectName(QStringLiteral("visitorTypeToggle"));
    typeRow->setEnabled(enabled);
    first->addWidget(typeRow);
    first->addStretch();
    column->addLayout(first);

    auto *second = new QHBoxLayout;
    // Replaces the summary panel alone. A full redraw would also replace this dropdown while it is
    // reporting the change. The booking must be updated first, because the new panel reads its
    // amounts from it.
    auto *visitors = new VisitorDropdown(m_adults, m_children, [this](const QString &a, const QString &c) {
        m_booking.adultsText = a;
        m_booking.childrenText = c;
        if (m_summaryPanel) {
            QWidget *fresh = buildSummaryData(m_booking.monumentText, m_booking.adults(), m_booking.children());
            // The layout hands back the item that held the old panel; it is ours to delete.
            delete m_summaryPanel->parentWidget()->layout()->replaceWidget(m_summaryPanel, fresh);
            // The old panel is deleted once control is back in the event loop, so events still
            // under way for it can finish.
            m_summaryPanel->deleteLater();
            m_summaryPanel = fresh;
        }
    }, !enabled, titles);
    visitors->setObjectName(QStringLiteral("visitorDropdown"));
    second->addWidget(visitors, 0, Qt::AlignBottom);
    // A choice is only stored, without a redraw, because the desktop summary does not show the
    // payment method.
    auto *payment = new CustomToggleButton(QStringLiteral("Payment Method"), titles,
                                           { { QStringLiteral("Cash"), QStringLiteral("Cash") },
                                             { QStringLiteral("Credit/Debit card"), QStringLiteral("Credit/Debit card"), true } },
                                           m_payment, [this](const QString &p) { m_booking.paymentMethodText = p; });
    payment->setEnabled(enabled);
    second->addWidget(payment, 0, Qt::AlignBottom);
    second->addStretch();
    auto *proceed = new QPushButton(QStringLiteral("Proceed"));
    proceed->setObjectName(QStringLiteral("proceedButton"));
    theme::setRole(proceed, "primary");
    proceed->setEnabled(enabled);
    connect(proceed, &QPushButton::clicked, this, &HomePage::proceedHandler);
    second->addWidget(proceed, 0, Qt::AlignBottom);
    column->addLayout(second);

    auto *divider = new QFrame;
    divider->setFixedHeight(1);
    theme::setRole(divider, "goldRule");
    column->addWidget(divider);
    // Kept in a member so that the visitor callback above can find the panel it has to replace.
    m_summaryPanel = buildSummaryData(m_booking.monumentText, m_booking.adults(), m_booking.children());
    column->addWidget(m_summaryPanel, 1);
    return page;
}

// Takes the monument and counts as arguments but reads prices and amounts from the booking, so a
// caller has to update the booking before calling or the two halves would disagree.
QWidget *HomePage::buildSummaryData(const QString &monumentText, int adults, int children)
{
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("summaryPanel"));
    auto *column = new QVBoxLayout(panel);
    const double titles = m_sizing.titles;
    const double amounts = m_sizing.amounts;
    // Without a monument there is nothing to price, so the panel holds only a picture and a hint,
    // centred by the stretches above and below.
    if (monumentText.isEmpty()) {
        column->addStretch();
        column->addWidget(picture(QStringLiteral("select_monument.png"), 120));
        auto *hint = label(QStringLiteral("Kindly select a monument."), 16 * titles, QFont::DemiBold,
                           QStringLiteral("selectMonumentHint"));
        hint->setAlignment(Qt::AlignCenter);
        column->addWidget(hint);
        column->addStretch();
        return panel;
    }
    column->addWidget(label(QStringLiteral("Summary"), 18 * titles, QFont::Bold));
    auto *row = new QHBoxLayout;
    // Read once, so date and time belong to the same moment. The text does not tick; it shows when
    // the panel was last built.
    const QDateTime now = Clock::current().nowLocal();
    // Anything below 2 takes the singular, so 0 reads "Child" just as 1 does, and 2 reads
    // "Children".
    const QList<QPair<QString, QString>> pairs = {
        { QStringLiteral("Monument"), monumentText },
        { adults < 2 ? QStringLiteral("Adult") : QStringLiteral("Adults"), QString::number(adults) },
        { children < 2 ? QStringLiteral("Child") : QStringLiteral("Children"), QString::number(children) },
        { QStringLiteral("Visit Date"), dayMonthYearText(now.date()) },
        { QStringLiteral("Time"), now.toString(QStringLiteral("HH:mm")) },
    };
    for (const auto &[caption, value] : pairs) {
        auto *pair = new QVBoxLayout;
        pair->addWidget(label(caption, 13 * titles, QFont::Normal, QStringLiteral("summaryCaption")));
        pair->addWidget(label(value, 15 * titles, QFont::DemiBold, QStringLiteral("summaryValue")));
        row->addLayout(pair);
        row->addSpacing(24);
    }
    row->addStretch();
    auto *close = new QPushButton(QStringLiteral("✕"));
    close->setObjectName(QStringLiteral("resetButton"));
    close->setFlat(true);
    connect(close, &QPushButton::clicked, this, &HomePage::resetHandler);
    row->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(row);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(28);
    // Column 0 holds nothing and takes all spare width, which pushes the three amount columns to
    // the right edge.
    grid->setColumnStretch(0, 1);
    // The row number also goes into the object name of the amount, giving "amount0" for adults and
    // "amount1" for children; renumbering the rows would change those names.
    auto line = [&](int r, const QString &a, const QString &b, const QString &c, int weight) {
        grid->addWidget(label(a, 15 * amounts, weight), r, 1, Qt::AlignRight);
        grid->addWidget(label(b, 15 * amounts, weight), r, 2, Qt::AlignRight);
        grid->addWidget(label(c, 15 * amounts, weight, QStringLiteral("amount%1").arg(r)), r, 3, Qt::AlignRight);
    };
    line(0, QString::number(adults) + QStringLiteral(" Adult"), QStringLiteral("x ₹") + QString::number(m_booking.adultPrice()),
         QStringLiteral("₹") + QString::number(m_booking.adultLineAmount()), QFont::Normal);
    line(1, QString::number(children) + QStringLiteral(" Child"), QStringLiteral("x ₹") + QString::number(m_booking.childPrice()),
         QStringLiteral("₹") + QString::number(m_booking.childLineAmount()), QFont::Normal);
    auto *rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    grid->addWidget(rule, 2, 1, 1, 3);
    // The caption spans the count and price columns, so the total lines up under the line amounts
    // in column 3.
    grid->addWidget(label(QStringLiteral("Total Amount"), 16 * amounts, QFont::Bold), 3, 1, 1, 2, Qt::AlignRight);
    grid->addWidget(label(QStringLiteral("₹") + QString::number(m_booking.totalAmount()), 16 * amounts, QFont::Bold,
                          QStringLiteral("totalAmount")),
                    3, 3, Qt::AlignRight);
    column->addLayout(grid);
    column->addStretch();
    return panel;
}

// Each field is a button showing the current choice, and a press opens the matching sheet. The
// sheets change the booking and redraw, which brings the new text back here.
QWidget *HomePage::buildMobileForm()
{
    // The panel belongs to the desktop body that is being replaced, so the pointer is cleared to
    // keep it from being used afterwards.
    m_summaryPanel = nullptr;
    const bool enabled = m_booking.formEnabled();
    const auto [page, column] = bannerPage(QStringLiteral("homeMobileForm"));
    auto *fields = new QVBoxLayout;
    fields->setContentsMargins(16, 8, 16, 8);
    column->addLayout(fields);

    fields->addWidget(label(QStringLiteral("Select City"), 14, QFont::DemiBold));
    fields->addWidget(new CustomTextField(QStringLiteral("Enter city name"), new TextController(m_session.cityName, page),
                                          false, /*readOnly=*/true));
    // Takes the sheet opener as a member function pointer, so one helper serves all four fields.
    // `grey` marks a text that is a prompt, not a choice.
    auto field = [&](const QString &caption, const QString &text, bool grey, const QString &name, bool active,
                     void (HomePage::*open)()) {
        fields->addWidget(label(caption, 14, QFont::DemiBold));
        auto *b = new QPushButton(text);
        b->setObjectName(name);
        b->setEnabled(active);
        theme::setRole(b, "pickerField");
        theme::setStyleProperty(b, "placeholder", grey);
        connect(b, &QPushButton::clicked, this, open);
        fields->addWidget(b);
    };
    // Passed as active in every case, while the fields below wait for formEnabled.
    field(QStringLiteral("Monuments"),
          m_booking.monumentText.isEmpty() ? QStringLiteral("Select a Monument") : m_booking.monumentText,
          m_booking.monumentText.isEmpty(), QStringLiteral("mobileMonument"), true, &HomePage::openMonumentSheet);
    field(QStringLiteral("Visitor Type"),
          m_booking.visitorTypeText.isEmpty() ? QStringLiteral("Select Visitor Type") : m_booking.visitorTypeText,
          m_booking.visitorTypeText.isEmpty(), QStringLiteral("mobileVisitorType"), enabled, &HomePage::openVisitorTypeSheet);
    // Counts have no prompt, so this field is never grey: counts of 2 and 1 read "Adults: 2,
    // Childs: 1".
    field(QStringLiteral("No of Visitors"),
          QStringLiteral("Adults: ") + m_booking.adultsText + QStringLiteral(", Childs: ") + m_booking.childrenText, false,
          QStringLiteral("mobileVisitors"), enabled, &HomePage::openVisitorsSheet);
    field(QStringLiteral("Payment Method"),
          m_booking.paymentMethodText.isEmpty() ? QStringLiteral("Select Payment Method") : m_booking.paymentMethodText,
          m_booking.paymentMethodText.isEmpty(), QStringLiteral("mobilePayment"), enabled, &HomePage::openPaymentSheet);
    fields->addSpacing(12);
    auto *view = new QPushButton(QStringLiteral("View Summary"));
    view->setObjectName(QStringLiteral("viewSummaryButton"));
    theme::setRole(view, "primary");
    view->setEnabled(enabled);
    connect(view, &QPushButton::clicked, this, [this] { setSummaryStep(true); });
    fields->addWidget(view);
    column->addStretch();
    return page;
}

// Shows the booking as text, with edits made by going back to the form step. Proceed has no
// enabled state of its own here; it relies on View Summary, which is enabled by formEnabled.
QWidget *HomePage::buildMobileSummary()
{
    m_summaryPanel = nullptr;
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
    body->addWidget(new TwoColumnRow(QStringLiteral("Adult(s)"), m_booking.adultsText, QStringLiteral("Children"),
                                     m_booking.childrenText));
    body->addWidget(new TicketRow(QStringLiteral("Visitor Type"), m_booking.visitorTypeText));
    // Like the desktop summary, this is the time of building and not of the order.
    const QDateTime now = Clock::current().nowLocal();
    body->addWidget(new TicketRow(QStringLiteral("Visit Date & Time"),
                                  dayMonthYearText(now.date()) + now.toString(QStringLiteral(" HH:mm"))));
    body->addWidget(label(QStringLiteral("Amount"), 14, QFont::DemiBold));
    auto *grid = new QGridLayout;
    const int adults = m_booking.adults(), children = m_booking.children();
    grid->addWidget(label(QString::number(adults) + QStringLiteral(" Adult X ") + QString::number(m_booking.adultPrice()), 14), 0, 0);
    grid->addWidget(label(QStringLiteral("₹ ") + QString::number(m_booking.adultLineAmount()), 14), 0, 1, Qt::AlignRight);
    grid->addWidget(label(QString::number(children) + QStringLiteral(" Children X ") + QString::number(m_booking.childPrice()), 14), 1, 0);
    grid->addWidget(label(QStringLiteral("₹ ") + QString::number(m_booking.childLineAmount()), 14), 1, 1, Qt::AlignRight);
    auto *rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    grid->addWidget(rule, 2, 0, 1, 2);
    grid->addWidget(label(QStringLiteral("Total"), 15, QFont::Bold), 3, 0);
    grid->addWidget(label(QStringLiteral("₹ ") + QString::number(m_booking.totalAmount()), 15, QFont::Bold,
                          QStringLiteral("mobileTotal")),
                    3, 1, Qt::AlignRight);
    body->addLayout(grid);
    auto *proceed = new QPushButton(QStringLiteral("Proceed"));
    proceed->setObjectName(QStringLiteral("proceedButton"));
    theme::setRole(proceed, "primary");
    connect(proceed, &QPushButton::clicked, this, &HomePage::proceedHandler);
    body->addSpacing(12);
    body->addWidget(proceed);
    column->addStretch();
    return page;
}

void HomePage::openMonumentSheet()
{
    const Sheet sheet = openSheet(this, QStringLiteral("monumentSheet"), QStringLiteral("Select Monuments"));
    for (const Monuments &m : m_booking.monumentList()) {
        // Copied, because the callback runs after the loop and must not refer to an entry of a
        // list that may have been reloaded.
        const QString name = m.monumentName;
        addSheetOption(sheet, name, this, [this, name] { chooseMonument(name); });
    }
}

void HomePage::openVisitorTypeSheet()
{
    const Sheet sheet = openSheet(this, QStringLiteral("visitorTypeSheet"), QStringLiteral("Select Visitor Type"), 0.4);
    for (const QString &type : m_booking.visitorTypeOptions(false)) {
        // The comparison ignores case, so an option still counts as current when the booking holds
        // the same word in other capitals.
        QPushButton *entry = addSheetOption(sheet, type, this, [this, type] { onVisitorTypeChangeHandler(type); });
        // The current category is highlighted: white on the gold fill.
        theme::setStyleProperty(entry, "selected", type.compare(m_booking.visitorTypeText, Qt::CaseInsensitive) == 0);
    }
}

// Plus and minus write straight to the booking and update only the count label. The page
// underneath keeps its old text until the sheet closes.
void HomePage::openVisitorsSheet()
{
    const Sheet sheet = openSheet(this, QStringLiteral("visitorsSheet"), QStringLiteral("No of Visitors"));
    // The pointer to a member picks which count the row edits, so adults and children share the
    // code and differ only in caption, field and range.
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
        // Captures by value, since the clicks come after addRow has returned. The stepped text is
        // stored first and the label then shows what was stored, so both agree at the ends of the
        // range.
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
    // Tied to the closing itself and not to Done, so the cross and a tap on the veil also bring
    // the new counts onto the page.
    connect(sheet.layer, &OverlayLayer::closed, this, [this] { redraw(); });
}

void HomePage::openPaymentSheet()
{
    const Sheet sheet = openSheet(this, QStringLiteral("paymentSheet"), QStringLiteral("Select Payment Method"));
    QPushButton *cash = addSheetOption(sheet, QStringLiteral("Cash"), this, [this] {
        m_booking.paymentMethodText = QStringLiteral("Cash");
        redraw();
    });
    cash->setObjectName(QStringLiteral("paymentCash"));
    // The empty callback means a press closes the sheet and leaves the payment method as it was.
    QPushButton *card = addSheetOption(sheet, QStringLiteral("Credit/Debit Card"), this, [] {});
    card->setObjectName(QStringLiteral("paymentCard"));
    // Offered but not taken: greyed.
    theme::setStyleProperty(card, "inactive", true);
}

void HomePage::proceedHandler()
{
    // The order is written synchronously, but the session check may open the sign-in screen;
    // a click that arrives meanwhile must not write a second order.
    if (m_proceeding)
        return;
    // Set before any work starts and cleared only after logAndEnd returns, so the early exits
    // inside the closure release it as well.
    m_proceeding = true;
    // Showing another screen may destroy this page before the handler ends, so the last step needs
    // a way to tell.
    QPointer<HomePage> self(this);
    activity_log::logAndEnd(kModule, { QStringLiteral("Proceed Click handler Function."), QStringLiteral("Proceed Click") },
                            m_session.userName, [&] {
                                // Comes before createOrder so that an expired session leaves no
                                // order behind.
                                if (!isSessionValid(m_session)) {
                                    showSessionExpired(this, m_session);
                                    return;
                                }
                                // An empty result means no order was made, and the page stays as
                                // it is with the choices intact.
                                const std::optional<CreatedOrder> order = createOrder(m_booking, m_session.counterName);
                                if (!order)
                                    return; // logged by createOrder
                                Navigator *navigator = Navigator::of(this);
                                if (!navigator)
                                    throw std::runtime_error("the booking screen is not shown");
                                // The values follow the member order of ConfirmInputs. Several
                                // neighbours are plain strings, so swapping two would still
                                // compile and show the wrong text. The monument code and fee are
                                // taken from the created order, not from the form.
                                ConfirmInputs inputs{ m_session,
                                                      m_booking.monumentText,
                                                      order->monumentCode,
                                                      m_booking.visitorTypeText,
                                                      m_booking.paymentMethodText,
                                                      m_booking.adultsText,
                                                      m_booking.childrenText,
                                                      order->fee,
                                                      order->orderNo };
                                navigator->push(new ConfirmPage(std::move(inputs)));
                            });
    // Writing the flag through a destroyed page would touch freed memory, hence the test.
    if (self)
        m_proceeding = false;
}
