#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <memory>

class QPainter;
class QRectF;

// The QR symbol of a ticket's text (error-correction level L), encoded once: its dark modules as
// horizontal runs, drawn in one call as one filled path. The confirmation screen's card and the
// printed page of the same ticket share one encoding.
class QrSymbol
{
public:
    // The symbol of `text`, from the symbols of the last few hundred texts or newly encoded;
    // throws when the text cannot be encoded. Safe from any thread.
    static std::shared_ptr<const QrSymbol> of(const QString &text);

    // Modules a side (quiet zone excluded).
    int size() const { return m_size; }
    // The dark modules: one rectangle per run of dark modules in a row, in module units.
    const QList<QRect> &runs() const { return m_runs; }
    // Fills `square` with the symbol, black on what is beneath.
    void draw(QPainter &painter, const QRectF &square) const;

private:
    QrSymbol(int size, QList<QRect> runs);
    static std::shared_ptr<const QrSymbol> encode(const QString &text);

    int m_size = 0;
    QList<QRect> m_runs;
};
