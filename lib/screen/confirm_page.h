#pragma once

#include "models/booking_model.h"
#include "models/sessionValues.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

class QPushButton;
class QScrollArea;
class QVariantAnimation;

// What "Proceed" hands to the confirmation screen.
struct ConfirmInputs
{
    SessionValues session;
    QString monumentName;
    qint64 monumentCode = 0;
    QString visitorType;
    QString paymentMethod;
    QString adultsText;
    QString childrenText;
    NtnlAmt fee;
    QString orderNo;
};

// The order just created: its booking read-only, one card per ticket with its QR code, "Print
// All", and the confirmation or cancellation of the printed tickets. Every way out leads to a
// fresh booking screen, an expired session to the sign-in screen. The keyboard starts on "Print
// All", so Enter (or F12 from anywhere on the screen) prints.
class ConfirmPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int stripStep = 400;
    static constexpr int stripMillis = 300;

    explicit ConfirmPage(ConfirmInputs inputs, QWidget *parent = nullptr);

    const ConfirmInputs &inputs() const { return m_in; }
    const QList<TicketsList> &tickets() const { return m_tickets; }
    bool isDesktopLayout() const { return width() > 800; }
    bool atStart() const { return m_atStart; }
    bool atEnd() const { return m_atEnd; }
    // The booking's read-only fields: monument, visitor type, adults, children, payment method.
    QStringList displayTexts() const
    {
        return { m_in.monumentName, m_in.visitorType, m_in.adultsText, m_in.childrenText,
                 m_in.paymentMethod };
    }

    void initializeData();
    QCoro::Task<void> printTicket();
    void cancelTicketHandler();
    // The strip arrows: -1 back, +1 forward.
    void moveStrip(int direction);

    // The desktop card's height for a window height; a ticket card's width for a window width.
    static int cardHeightFor(int windowHeight);
    static int ticketWidthFor(int windowWidth);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void redraw();
    QWidget *buildDesktop();
    QWidget *buildMobile();
    // "Print All" (Enter or F12), the same in both layouts.
    QPushButton *makePrintButton();
    QWidget *ticketCard(const TicketsList &ticket, bool desktop);
    // Adds the cards from the next one not yet built up to `upTo` (at most the number of tickets).
    void addCards(qsizetype upTo);
    // The cards the layout shows first are built with it; the others follow a few per turn of the
    // event loop, after the screen has been painted.
    void addRemainingCardsLater();
    // Lays out at once the cards just added to the shown layout.
    void placeNewCards();
    void updateStripFlags();
    void openFreshBooking();

    ConfirmInputs m_in;
    QList<TicketsList> m_tickets;
    bool m_atStart = true;
    bool m_atEnd = false;
    bool m_printing = false;
    bool m_builtDesktop = false;
    QPointer<QWidget> m_cardRow; // holds the cards of the built layout
    qsizetype m_cardsBuilt = 0;
    bool m_built = false;
    bool m_stripMoved = false; // the arrows have moved the strip at least once
    QList<QPointer<QWidget>> m_ticketCards;
    QPointer<QWidget> m_body;
    QPointer<QWidget> m_card;
    QPointer<QPushButton> m_print;
    QPointer<QPushButton> m_cancel;
    QPointer<QScrollArea> m_strip;
    QPointer<QPushButton> m_back;
    QPointer<QPushButton> m_forward;
    QPointer<QVariantAnimation> m_animation;
};
