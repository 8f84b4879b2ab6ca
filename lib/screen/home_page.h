#pragma once

#include "models/sessionValues.h"
#include "services/bookingService.h"

#include <QPointer>
#include <QCoroTask>
#include <QWidget>

class QVBoxLayout;
class TextController;

// The booking screen: the operator's monuments, a category, the counts and the payment
// method, a running summary, and "Proceed". A thin screen over BookingState; wider than 800
// pixels the desktop layout, else the two-step mobile layout.
class HomePage : public QWidget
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
    // Checks the session, writes the order and its tickets, opens the confirmation screen.
    // A second call while one is being handled is ignored.
    void proceedHandler();
    // After an online sign-in: offers to send unsynced orders (filled in by the sync screens).
    // After an online sign-in: offers a sync when batches or orders wait to be uploaded.
    void checkForUnSyncedData();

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

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void redraw();
    QWidget *buildDesktop();
    QWidget *buildMobileForm();
    QWidget *buildMobileSummary();
    QWidget *buildSummaryData(const QString &monumentText, int adults, int children);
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
    QPointer<QWidget> m_body;
    QPointer<QWidget> m_summaryPanel;
    QPointer<QWidget> m_card;
};
