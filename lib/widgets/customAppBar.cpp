/*
 * Lays out a session's top bar in two forms, wide and narrow, and turns its clicks into
 * navigation, sync, log export and sign-out. The bar's width picks the form in resizeEvent; a
 * change of connection recolours the globes of both, so the hidden form is up to date when it
 * appears. Both menus take their profile entries from one table and run them through
 * runProfileAction, while the links and the menu's screen entries go through openRoute. Sign-out
 * and the date picker go on after the call that started them, so they allow for the bar being gone
 * by then.
 */
#include "widgets/customAppBar.h"

#include "platform/clock.h"
#include "services/activityLog.h"
#include "services/connectivity.h"
#include "services/databaseServices.h"
#include "services/detachedTask.h"
#include "services/signOutService.h"
#include "utils/textFormats.h"
#include "widgets/activityLogFlow.h"
#include "widgets/alertDailog.h"
#include "widgets/logoCarousel.h"
#include "widgets/navigator.h"
#include "widgets/plainLabel.h"
#include "widgets/profile.h"
#include "widgets/routeNames.h"
#include "widgets/sync_loader.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {

// Runs `draw` on a transparent square with smooth edges, so that each icon below only has to give
// its shapes in coordinates from 0 to `size`.
QPixmap drawn(int size, const std::function<void(QPainter &)> &draw)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return pixmap;
}

// Three bars, each 4 high and centred on its y: the first covers 10 to 14, the next 22 to 26, the
// last 34 to 38.
QIcon menuIcon()
{
    return QIcon(drawn(48, [](QPainter &p) {
        for (int y : { 12, 24, 36 })
            p.fillRect(QRectF(6, y - 2, 36, 4), theme::accent());
    }));
}

// One closed outline from the tip of the roof clockwise; the step up from 42 to 30 between x 28
// and x 20 leaves the door open.
QIcon houseIcon()
{
    return QIcon(drawn(48, [](QPainter &p) {
        QPainterPath path;
        path.moveTo(24, 6);
        path.lineTo(44, 24);
        path.lineTo(38, 24);
        path.lineTo(38, 42);
        path.lineTo(28, 42);
        path.lineTo(28, 30);
        path.lineTo(20, 30);
        path.lineTo(20, 42);
        path.lineTo(10, 42);
        path.lineTo(10, 24);
        path.lineTo(4, 24);
        path.closeSubpath();
        p.fillPath(path, theme::accent());
    }));
}

// A clock face with two hands. Qt counts arc angles in sixteenths of a degree, counterclockwise
// from three o'clock, so the arc starts just below nine o'clock and runs 330 degrees clockwise,
// leaving a gap of 30 degrees at the lower left.
QIcon historyIcon()
{
    return QIcon(drawn(48, [](QPainter &p) {
        p.setPen(QPen(theme::accent(), 4));
        p.drawArc(QRectF(6, 6, 36, 36), 200 * 16, -330 * 16);
        p.drawLine(QPointF(24, 14), QPointF(24, 25));
        p.drawLine(QPointF(24, 25), QPointF(32, 30));
    }));
}

// Two overlapping sheets. The white brush is set only after the first, so the second one hides the
// part of the first that lies behind it.
QIcon copiesIcon()
{
    return QIcon(drawn(48, [](QPainter &p) {
        p.setPen(QPen(theme::accent(), 3.5));
        p.drawRect(QRectF(16, 6, 24, 30));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(8, 14, 24, 30));
    }));
}

// The image is fitted inside a square of `size` without distortion and centred there: a picture
// twice as wide as high takes the full width and half the height.
QLabel *logo(const QString &path, int size, QWidget *parent)
{
    auto *label = plainLabel(QString(), parent);
    label->setFixedSize(size, size);
    label->setPixmap(
        QPixmap(path).scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The profile menu: each entry's label and the action it runs.
struct ProfileAction
{
    QString label;
    void (CustomAppBar::*run)();
};

// The order here is the order on the screen in both menus. The labels also serve as keys in
// handleProfileMenuAction, so they have to differ from each other.
const QList<ProfileAction> &profileActions()
{
    static const QList<ProfileAction> actions = {
        { QStringLiteral("Sync with Server"), &CustomAppBar::syncWithServer },
        { QStringLiteral("Activity Logs"), &CustomAppBar::openActivityLogs },
        { QStringLiteral("Logout"), &CustomAppBar::logout },
        { QStringLiteral("Force Logout"), &CustomAppBar::forceLogoutAction },
    };
    return actions;
}

} // namespace

// Derived from the table once, at the first call, so the labels cannot drift away from the entries
// the menus show.
const QStringList &CustomAppBar::menuEntries()
{
    static const QStringList labels = [] {
        QStringList out;
        for (const ProfileAction &action : profileActions())
            out << action.label;
        return out;
    }();
    return labels;
}

// Both forms are built up front and kept for the bar's lifetime; changing the form only switches
// the page of the stack. The globes and links must exist before setConnected and refreshLinks run
// at the end.
CustomAppBar::CustomAppBar(const SessionValues &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("customAppBar"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // The date picker opens on today until a range has been picked; from then on it opens on the
    // last one.
    const QDate today = Clock::current().nowLocal().date();
    m_pickerStart = today;
    m_pickerEnd = today;

    m_pages = new QStackedLayout(this);

    // Wide: logos at the left; globe, links and profile at the right.
    m_wide = new QWidget(this);
    m_wide->setObjectName(QStringLiteral("wideBar"));
    auto *wideRow = new QHBoxLayout(m_wide);
    wideRow->setContentsMargins(12, 0, 16, 0);
    wideRow->setSpacing(16);
    wideRow->addWidget(logo(QStringLiteral(":/lib/assets/Lumar_logo.png"), 140, m_wide));
    wideRow->addWidget(logo(QStringLiteral(":/lib/assets/zor_print.png"), 140, m_wide));
    wideRow->addWidget(logo(QStringLiteral(":/lib/assets/Tallix_logo.png"), 120, m_wide));
    wideRow->addStretch(1);
    m_wideGlobe = new QToolButton(m_wide);
    wideRow->addWidget(m_wideGlobe);
    for (const auto &[route, label] : { std::pair { routes::home, QStringLiteral("HOME") },
                                        std::pair { routes::history, QStringLiteral("HISTORY") },
                                        std::pair { routes::report, QStringLiteral("REPORTS") } }) {
        auto *link = new QPushButton(label, m_wide);
        link->setObjectName(QStringLiteral("link") + label);
        link->setCursor(Qt::PointingHandCursor);
        // The bar's controls are reached with Tab; a click on one leaves the keyboard where it
        // was on the screen, so that what a menu or a sync started from here ends there.
        link->setFocusPolicy(Qt::TabFocus);
        theme::setRole(link, "navLink");
        // The loop's list is a temporary, so the handler needs a route name of its own that
        // outlives it.
        const QString target = route;
        connect(link, &QPushButton::clicked, this, [this, target] { openRoute(target); });
        wideRow->addWidget(link);
        m_links.append({ route, link });
    }
    m_profileButton = new QPushButton(m_wide);
    m_profileButton->setObjectName(QStringLiteral("profileButton"));
    m_profileButton->setFlat(true);
    m_profileButton->setCursor(Qt::PointingHandCursor);
    m_profileButton->setFocusPolicy(Qt::TabFocus);
    theme::setRole(m_profileButton, "plain");
    auto *face = new UserProfileWidget(m_session.userName, m_profileButton);
    // The face lies on top of the button and would take the clicks; letting the mouse through
    // leaves them to the button.
    face->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *faceLayout = new QHBoxLayout(m_profileButton);
    faceLayout->setContentsMargins(4, 4, 4, 4);
    faceLayout->addWidget(face);
    // Sized from the face plus the layout's margins of 4 on each side, because the button has no
    // text to take a size from.
    m_profileButton->setMinimumSize(face->sizeHint() + QSize(8, 8));
    connect(m_profileButton, &QPushButton::clicked, this, [this] { openProfileMenu(); });
    wideRow->addWidget(m_profileButton);
    m_wide->setFixedHeight(150);

    // Narrow: menu button, carousel, globe.
    m_narrow = new QWidget(this);
    m_narrow->setObjectName(QStringLiteral("narrowBar"));
    auto *narrowRow = new QHBoxLayout(m_narrow);
    narrowRow->setContentsMargins(8, 4, 8, 4);
    m_menuButton = new QToolButton(m_narrow);
    m_menuButton->setObjectName(QStringLiteral("compactMenuButton"));
    m_menuButton->setIcon(menuIcon());
    m_menuButton->setIconSize(QSize(24, 24));
    m_menuButton->setAutoRaise(true);
    connect(m_menuButton, &QToolButton::clicked, this, [this] { openCompactMenu(); });
    narrowRow->addWidget(m_menuButton);
    m_carousel = new LogoCarousel({ QStringLiteral(":/lib/assets/Lumar_logo.png"),
                                    QStringLiteral(":/lib/assets/Tallix_logo.png"),
                                    QStringLiteral(":/lib/assets/zor_print.png"),
                                    QStringLiteral(":/lib/assets/Veltra_logo.png") },
                                  m_narrow);
    m_carousel->setFixedHeight(35);
    m_carousel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    narrowRow->addWidget(m_carousel, 1);
    m_narrowGlobe = new QToolButton(m_narrow);
    narrowRow->addWidget(m_narrowGlobe);
    m_narrow->setFixedHeight(56);

    // Both globes get the same object name; globeButton() tells which of them is on the screen.
    for (QToolButton *globe : { m_wideGlobe, m_narrowGlobe }) {
        globe->setObjectName(QStringLiteral("globeButton"));
        globe->setAutoRaise(true);
        globe->setIconSize(QSize(26, 26));
        // Pressing the globe does nothing: no key reaches it.
        globe->setFocusPolicy(Qt::NoFocus);
    }

    // Neither layout may hold the window wider than it is: the width picks the layout.
    m_wide->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_narrow->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_pages->addWidget(m_wide);
    m_pages->addWidget(m_narrow);
    m_pages->setCurrentWidget(m_wide);
    // The stack opens on the wide form, so the bar takes its height of 150; resizeEvent changes it
    // to 56 together with the page.
    setFixedHeight(m_wide->height());

    // The current state, then every change for as long as the bar lives.
    // An unknown state at opening leaves the flag as it starts: not connected.
    Connectivity &connectivity = Connectivity::current();
    setConnected(connectivity.flagOnOpening().value_or(false));
    connect(&connectivity, &Connectivity::changed, this, &CustomAppBar::setConnected);
    refreshLinks();
}

bool CustomAppBar::isWideLayout() const
{
    return m_pages->currentWidget() == m_wide;
}

// A width of exactly `narrowWidth` still gets the narrow form. The height is touched only when the
// form changes, since setting it causes another resize, which then finds the right page and stops
// there.
void CustomAppBar::resizeEvent(QResizeEvent *event)
{
    QWidget *page = event->size().width() > narrowWidth ? m_wide : m_narrow;
    if (m_pages->currentWidget() != page) {
        m_pages->setCurrentWidget(page);
        setFixedHeight(page->height());
    }
    QWidget::resizeEvent(event);
}

// The marked link depends on the screen the bar sits in, so it is worked out anew at each show
// instead of being kept from construction.
void CustomAppBar::showEvent(QShowEvent *event)
{
    refreshLinks();
    QWidget::showEvent(event);
}

// Sets both globes, not just the visible one, so a later change of form needs no refresh. The
// colour is also kept as a property, because it cannot be read back from an icon.
void CustomAppBar::setConnected(bool connected)
{
    m_connected = connected;
    const QColor colour = connected ? theme::successGreen() : theme::failureRed();
    for (QToolButton *globe : { m_wideGlobe, m_narrowGlobe }) {
        globe->setIcon(theme::globeIcon(colour));
        globe->setProperty("globeColor", colour);
        globe->setToolTip(connected ? Connectivity::current().describe()
                                    : QStringLiteral("Offline"));
    }
}

// Gives the current route only when one of the links leads to it; on other screens the result is
// empty, as no link is marked there.
QString CustomAppBar::underlinedRoute() const
{
    const QString current = Navigator::routeNameOf(this);
    for (const auto &link : m_links) {
        if (link.first == current)
            return current;
    }
    return QString();
}

// Sets the property on each link, with false on the ones that do not match, so the mark leaves the
// old link as the new one gets it.
void CustomAppBar::refreshLinks()
{
    const QString current = Navigator::routeNameOf(this);
    for (const auto &[route, button] : m_links)
        theme::setStyleProperty(button, "current", route == current);
}

// Null when no link leads to the route, so the caller has to check.
QPushButton *CustomAppBar::linkButton(const QString &routeName) const
{
    for (const auto &link : m_links) {
        if (link.first == routeName)
            return link.second;
    }
    return nullptr;
}

QToolButton *CustomAppBar::globeButton() const
{
    return isWideLayout() ? m_wideGlobe : m_narrowGlobe;
}

// Does nothing when the route is already showing, so a second click on the same link neither
// rebuilds the screen nor stacks another copy.
void CustomAppBar::openRoute(const QString &routeName)
{
    if (Navigator::routeNameOf(this) == routeName)
        return;
    Navigator *navigator = Navigator::of(this);
    const Navigator::ScreenBuilder build = Navigator::screenBuilder(routeName);
    // The bar may sit outside a navigator, or the route may have no builder; either way the click
    // ends in a warning and the screen stays as it is.
    if (!navigator || !build) {
        qWarning().noquote() << "no screen is registered for" << routeName;
        return;
    }
    // A fresh booking screen stands alone; history and reports go over the booking screen
    // underneath, so the stack never grows with the operator's wanderings.
    if (routeName == routes::home)
        navigator->replace(build(m_session, false), routeName);
    else
        navigator->push(build(m_session, false), routeName);
}

// Returns at once with the menu still open. A new menu is built each time and deletes itself when
// closed, so the returned pointer must not be kept beyond that.
QMenu *CustomAppBar::openProfileMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("profileMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const ProfileAction &entry : profileActions()) {
        // Puts separators between the entries only: the first finds the menu empty and gets none,
        // so four entries have three.
        if (!menu->actions().isEmpty())
            menu->addSeparator();
        QAction *action = menu->addAction(entry.label);
        // The action runs once the menu has closed; dismissing the menu runs nothing.
        const auto run = entry.run;
        connect(
            action, &QAction::triggered, this, [this, run] { runProfileAction(run); },
            Qt::QueuedConnection);
    }
    // 50 from the top, 10 from the window's right edge.
    QWidget *window = this->window();
    const QSize size = menu->sizeHint();
    // In a window 1200 wide a menu of 180 starts at 1200 - 10 - 180 = 1010. In a window 250 wide
    // the sum gives 60, and the lower bound of 100 takes over.
    const QPoint inWindow(qMax(100, window->width() - 10 - size.width()), 50);
    menu->popup(window->mapToGlobal(inWindow));
    return menu;
}

// Holds the same actions as the profile menu, folded under the face, followed by the three
// screens. Like that menu it returns while still open and deletes itself when closed.
QMenu *CustomAppBar::openCompactMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("compactMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);

    // "Profile": the profile face; expanded, the four actions.
    auto *profileEntry = new QWidget(menu);
    profileEntry->setObjectName(QStringLiteral("compactProfile"));
    auto *column = new QVBoxLayout(profileEntry);
    column->setContentsMargins(8, 4, 8, 4);
    auto *header = new QToolButton(profileEntry);
    header->setObjectName(QStringLiteral("compactProfileHeader"));
    header->setCheckable(true);
    header->setAutoRaise(true);
    header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    auto *face = new UserProfileWidget(m_session.userName, header);
    face->setAttribute(Qt::WA_TransparentForMouseEvents);
    headerRow->addWidget(face);
    header->setMinimumSize(face->sizeHint() + QSize(24, 8));
    column->addWidget(header);
    auto *expanded = new QWidget(profileEntry);
    expanded->setObjectName(QStringLiteral("compactProfileActions"));
    auto *actions = new QVBoxLayout(expanded);
    actions->setContentsMargins(16, 0, 0, 0);
    actions->setSpacing(0);
    const QList<ProfileAction> &entries = profileActions();
    for (int i = 0; i < entries.size(); ++i) {
        if (i > 0) {
            auto *divider = new QFrame(expanded);
            divider->setFrameShape(QFrame::HLine);
            theme::setRole(divider, "divider");
            actions->addWidget(divider);
        }
        auto *entry = new QPushButton(entries.at(i).label, expanded);
        entry->setObjectName(QStringLiteral("compactAction%1").arg(i));
        entry->setFlat(true);
        entry->setMinimumHeight(40);
        theme::setRole(entry, "menuEntry");
        // A button inside a widget entry does not close the menu as an ordinary action does, so it
        // is closed here. The action itself is queued on the bar, not on the menu, and so still
        // runs when the menu is gone.
        connect(entry, &QPushButton::clicked, menu, &QMenu::close);
        const auto run = entries.at(i).run;
        connect(
            entry, &QPushButton::clicked, this, [this, run] { runProfileAction(run); },
            Qt::QueuedConnection);
        actions->addWidget(entry);
    }
    // Starts folded, matching the unchecked header; `toggled` reports changes only and would not
    // hide it at the start.
    expanded->setVisible(false);
    column->addWidget(expanded);
    // An open popup does not follow its contents by itself, so it is resized each time the actions
    // are unfolded or folded.
    connect(header, &QToolButton::toggled, menu, [menu, expanded](bool open) {
        expanded->setVisible(open);
        menu->adjustSize();
    });
    auto *profileAction = new QWidgetAction(menu);
    // The widget action takes ownership of the entry and goes with the menu, so nothing here has
    // to be deleted by hand.
    profileAction->setDefaultWidget(profileEntry);
    menu->addAction(profileAction);

    for (const auto &[route, label, icon] :
         { std::tuple { routes::home, QStringLiteral("HOME"), houseIcon() },
           std::tuple { routes::history, QStringLiteral("HISTORY"), historyIcon() },
           std::tuple { routes::report, QStringLiteral("REPORTS"), copiesIcon() } }) {
        QAction *action = menu->addAction(icon, label);
        const QString target = route;
        // The route is opened from the event loop, once the menu has finished with the click,
        // because openRoute may replace the very screen this bar belongs to.
        connect(action, &QAction::triggered, this, [this, target] {
            QMetaObject::invokeMethod(
                this, [this, target] { openRoute(target); }, Qt::QueuedConnection);
        });
    }
    menu->popup(window()->mapToGlobal(QPoint(0, 0)));
    return menu;
}

// Looks the entry up by its exact label and runs it at once, without the queue the menus use; an
// unknown label does nothing.
void CustomAppBar::handleProfileMenuAction(const QString &action)
{
    for (const ProfileAction &entry : profileActions()) {
        if (entry.label == action)
            runProfileAction(entry.run);
    }
}

void CustomAppBar::runProfileAction(void (CustomAppBar::*run)())
{
    // A menu entry reached with the keyboard leaves it on the profile button; what the entry
    // opens (a sync, the date picker, the reconciliation) gives it back to the screen's form.
    QWidget *focus = QApplication::focusWidget();
    // Focus moves only when it is nowhere, on the window itself or on one of the bar's controls.
    // An operator typing in a field who clicks the menu keeps that field, while one who came by
    // Tab to the profile button is sent to the start of the screen.
    if (!focus || focus == window() || isAncestorOf(focus))
        Navigator::focusScreenStart(this);
    (this->*run)();
}

// Only starts the task; the slot does not wait for the sync to end.
void CustomAppBar::syncWithServer()
{
    runDetached(runSync(this, m_session.counterName));
}

void CustomAppBar::openActivityLogs()
{
    showDateRangePickerPopup();
}

void CustomAppBar::logout()
{
    handleLogout();
}

void CustomAppBar::forceLogoutAction()
{
    forceLogout();
}

void CustomAppBar::handleLogout()
{
    runDetached(signOut(sign_out::Kind::Normal));
}

void CustomAppBar::forceLogout()
{
    runDetached(signOut(sign_out::Kind::Forced));
}

// Reads the rows, shows the reconciliation and leaves the session only from the dialog's "Sign
// Out" callback. Closing the dialog any other way records nothing and keeps the screen.
QCoro::Task<void> CustomAppBar::signOut(sign_out::Kind kind)
{
    // Copied before the first suspension: the callback needs the name later, when the bar that
    // holds the session may no longer exist.
    const QString userName = m_session.userName;
    // Unreadable rows keep the operator signed in.
    const std::optional<QList<LogoutUserReport>> read
        = activity_log::storeOr(std::optional<QList<LogoutUserReport>>(), [&] {
              return std::optional(sign_out::reconciliationRows(kind, userName));
          });
    // No value means the read failed and ends the sign-out. An empty list is a value: the dialog
    // still opens, with nothing but the total under its headings.
    if (!read)
        co_return;
    const QList<LogoutUserReport> &rows = *read;
    // Turns null if the bar is destroyed while the dialog is open; a plain `this` in the callback
    // would then dangle.
    QPointer<CustomAppBar> self(this);
    // The dialog's task is made in a statement of its own: temporaries inside a co_await
    // expression are not safe with this compiler.
    QCoro::Task<bool> reconciliation = CustomAlertDailog::showLogoutPopUp(
        window(),
        [self, kind, userName] {
            // Recorded first and without need of the bar, so the sign-out is written down even
            // when there is no navigator left to change the screen.
            sign_out::record(kind, userName);
            // Every screen of the session leaves; the sign-in screen carries no route name.
            Navigator *navigator = self ? Navigator::of(self) : nullptr;
            const Navigator::ScreenBuilder build = Navigator::screenBuilder(routes::login);
            // The sign-in screen gets empty session values, so nothing of the operator who leaves
            // is passed on to it.
            if (navigator && build)
                navigator->replace(build(SessionValues {}, false));
        },
        rows);
    // The answer is dropped on purpose: it tells whether the box was ticked, while the sign-out
    // itself hangs on the callback.
    co_await reconciliation;
}

void CustomAppBar::showDateRangePickerPopup()
{
    // The bar is the context of the connection, so if it is gone before a range is picked the
    // handler is not called and `this` is not touched.
    QCoro::connect(DateRangePicker::pick(window(), m_pickerStart, m_pickerEnd), this,
                   [this](const std::optional<DateRange> &range) {
                       // No range means the picker was left without a choice: the remembered dates
                       // stay and nothing is exported.
                       if (!range)
                           return;
                       // Kept for the life of this bar, so the next opening starts from the range
                       // just used.
                       m_pickerStart = range->start;
                       m_pickerEnd = range->end;
                       getActivityLogsData(*range);
                   });
}

// Passes the bar as the context, so the messages about the export appear on the screen that asked
// for it, and leaves the time of a slice at its default.
void CustomAppBar::getActivityLogsData(const DateRange &range)
{
    exportActivityLogsFrom(this, range, m_session.counterName, m_session.userName);
}
