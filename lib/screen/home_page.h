#pragma once

#include "models/sessionValues.h"
#include "services/bookingService.h"
#include "widgets/customToggleButton.h"
#include "widgets/navigator.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class BookingSummary;
class QPushButton;
class QVBoxLayout;
class TextController;
class VisitorDropdown;

// The booking screen: the operator's monuments, a category, the counts and the payment
// method, a running summary, and "Proceed". A thin screen over BookingState; wider than 800
// pixels the desktop layout, else the two-step mobile layout. A layout is built when the size
// asks for another one; a choice only updates the controls it changes, so the keyboard focus
// stays where the operator left it.
//
// Keys for the busy window: F1-F4 choose the first to fourth visitor category, F5 opens the
// visitor counts (a digit typed on the counts field does too), F12 proceeds. Until a monument
// is chosen, F12 and a digit open the list of monuments instead.
class HomePage : public QWidget, public KeyboardStart
{
    Q_OBJECT
public:
    static constexpr int compactWidth = 800;

    HomePage(SessionValues session, bool online, QWidget *parent = nullptr);
    ~HomePage() override;

    const BookingState &booking() const { return m_booking; }
    const SessionValues &session() const { return m_session; }
    bool isDesktopLayout() const { return width() > compactWidth; }
    bool summaryStep() const { return m_summaryStep; }

    void fetchMonumentListFromDatabase();
    void chooseMonument(const QString &monumentName);
    void onVisitorTypeChangeHandler(const QString &visitorType);
    void resetHandler();
    void setSummaryStep(bool summary);
    // Checks the session, writes the order and its tickets, and opens the confirmation screen in
    // the next turn of the event loop. A second call while one is being handled is ignored.
    void proceedHandler();
    // The form cleared for the next sale, as a new booking screen would start it (the monuments
    // and fees read again), the keyboard on its first control.
    void startNewBooking();
    // After an online sign-in: offers a sync when batches or orders wait to be uploaded.
    void checkForUnSyncedData();
    // The booking form's first control takes the keyboard: the monument until one is chosen,
    // then the visitor counts (compact: "View Summary", or "Proceed" on the summary).
    void focusFirstControl() override;

    // Text scale of the desktop layout for a window width: titles and fields, amount lines.
    static double titleScale(int width);
    static double amountScale(int width);
    // What the layout built for a size depends on; a resize that changes it builds anew.
    struct Sizing
    {
        bool desktop = false;
        double titles = 1.0;
        double amounts = 1.0;
        int cardHeight = 0;
        bool operator==(const Sizing &) const = default;
    };
    static Sizing sizingFor(int width, int windowHeight);
    static int cardWidth(int width);
    QWidget *card() const { return m_card; }

    static constexpr int categoryKeys = 4; // F1 to F4

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QCoro::Task<void> proceed();
    // Builds the layout the size and step ask for, then refreshes it.
    void redraw();
    // Shows the booking's state in the built layout.
    void refresh();
    void refreshDesktop();
    void refreshMobileForm();
    void installKeys();
    // A monument chosen by the operator: the keyboard goes on to the visitor counts.
    void pickMonument(const QString &monumentName);
    void openMonumentList();
    void chooseCategoryByKey(int index);
    void openVisitorCounts();
    void proceedByKey();
    QWidget *buildDesktop();
    QWidget *buildMobileForm();
    QWidget *buildMobileSummary();
    QList<CustomToggleButtonMenu> monumentOptions() const;
    QList<CustomToggleButtonMenu> visitorTypeOptions() const;
    void openMonumentSheet();
    void openVisitorTypeSheet();
    void openVisitorsSheet();
    void openPaymentSheet();
    void syncControllers();

    SessionValues m_session;
    BookingState m_booking;
    bool m_summaryStep = false;
    bool m_proceeding = false;
    Sizing m_sizing { false, 0, 0, -1 };
    TextController *m_visitorType;
    TextController *m_monument;
    TextController *m_adults;
    TextController *m_children;
    TextController *m_payment;
    QVBoxLayout *m_root = nullptr;
    QString m_pushedVisitorType;
    QPointer<QWidget> m_body;
    QPointer<QWidget> m_card;
    // The desktop layout's controls.
    QPointer<CustomToggleButton> m_monumentToggle;
    QPointer<CustomToggleButton> m_typeToggle;
    QPointer<CustomToggleButton> m_paymentToggle;
    QPointer<VisitorDropdown> m_visitors;
    QPointer<QPushButton> m_proceed;
    QPointer<BookingSummary> m_summary;
    // The mobile form's fields.
    QPointer<QPushButton> m_mobileMonument;
    QPointer<QPushButton> m_mobileType;
    QPointer<QPushButton> m_mobileVisitors;
    QPointer<QPushButton> m_mobilePayment;
    QPointer<QPushButton> m_viewSummary;
};
