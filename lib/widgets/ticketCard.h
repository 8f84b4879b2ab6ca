#pragma once

#include "services/ticketPage.h"

#include <QFont>
#include <QList>
#include <QRect>
#include <QWidget>

// One ticket on the confirmation screen, painted as one widget: its lines (a caption and its
// value), its QR symbol and its number. Wide, the captions end with a colon; compact, the card
// has a gold outline and a bold number. Its size is worked out when it is made, so it is laid
// out and painted once, whatever the number of cards.
class TicketCard : public QWidget
{
    Q_OBJECT
public:
    struct Line
    {
        QString caption;
        QString value;
        bool bold = false;
    };

    TicketCard(const TicketPage &page, bool desktop, QWidget *parent = nullptr);

    const QList<Line> &lines() const { return m_lines; }
    const QString &ticketNo() const { return m_ticketNo; }
    const QString &qrText() const { return m_qrText; }
    // Where the QR symbol is drawn (its quiet zone included), and every text, in the card.
    QRect qrRect() const;
    QList<QRect> textRects() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Placed
    {
        QRect caption, value;
    };
    QList<Placed> placeLines() const;
    QRect ticketNoRect() const;
    int linesHeight() const;

    QList<Line> m_lines;
    QString m_ticketNo;
    QString m_qrText;
    bool m_desktop;
    QFont m_normal, m_bold, m_number;
    int m_lineHeight = 0;
    int m_captionWidth = 0;
    int m_valueWidth = 0;
};
