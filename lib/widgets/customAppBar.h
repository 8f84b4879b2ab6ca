#pragma once

#include "models/sessionValues.h"
#include "services/signOutService.h"
#include "widgets/dateRangePicker.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QWidget>
#include <functional>

class LogoCarousel;
class QMenu;
class QPushButton;
class QStackedLayout;
class QToolButton;
class UserProfileWidget;

// The top bar of every screen after sign-in: the authorities' logos, the connection globe,
// the links to booking, history and reports, and the profile menu. Wider than 950 pixels it
// shows everything in one row; at 950 or narrower a menu button, a logo carousel and the globe.
class CustomAppBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int narrowWidth = 950;
    static const QStringList &
    menuEntries(); // "Sync with Server", "Activity Logs", "Logout", "Force Logout"

    explicit CustomAppBar(const SessionValues &session, QWidget *parent = nullptr);

    const SessionValues &session() const { return m_session; }
    bool isConnected() const { return m_connected; }
    bool isWideLayout() const;
    // The route whose link is underlined ("" when none).
    QString underlinedRoute() const;

    // Runs one profile-menu action by its label; unknown labels do nothing.
    void handleProfileMenuAction(const QString &action);
    // The menu's actions, in the order of menuEntries().
    void syncWithServer();
    void openActivityLogs();
    void logout();
    void forceLogoutAction();
    // A link: does nothing when `routeName` is this screen's route, else pushes that screen.
    void openRoute(const QString &routeName);

    // The activity-log picking: runs the date-range picker on the remembered dates and, when
    // confirmed, remembers the range and starts the export.
    void showDateRangePickerPopup();
    QDate rememberedStart() const { return m_pickerStart; }
    QDate rememberedEnd() const { return m_pickerEnd; }

    // Sign-out after the cash reconciliation; the forced one also removes the operator's account,
    // monuments and fees from this counter.
    void handleLogout();
    void forceLogout();

    // The menus as they open; exposed for the screens' tests.
    QMenu *openProfileMenu();
    QMenu *openCompactMenu();

    QPushButton *linkButton(const QString &routeName) const;
    QToolButton *globeButton() const; // of the layout in use
    QPushButton *profileButton() const { return m_profileButton; }
    QToolButton *menuButton() const { return m_menuButton; }
    LogoCarousel *carousel() const { return m_carousel; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> signOut(sign_out::Kind kind);
    void runProfileAction(void (CustomAppBar::*run)());
    void setConnected(bool connected);
    void refreshLinks();
    void getActivityLogsData(const DateRange &range);

    SessionValues m_session;
    bool m_connected = false;
    QDate m_pickerStart;
    QDate m_pickerEnd;

    QStackedLayout *m_pages = nullptr;
    QWidget *m_wide = nullptr;
    QWidget *m_narrow = nullptr;
    QToolButton *m_wideGlobe = nullptr;
    QToolButton *m_narrowGlobe = nullptr;
    QList<QPair<QString, QPushButton *>> m_links;
    QPushButton *m_profileButton = nullptr;
    QToolButton *m_menuButton = nullptr;
    LogoCarousel *m_carousel = nullptr;
};
