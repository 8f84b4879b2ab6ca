/*
 * Encodes ticket texts as QR symbols and paints them. QrSymbol::of looks in a mutex-guarded cache
 * first and encodes on a miss. The cache pairs a list in order of use with a hash of list
 * iterators, so finding, moving and dropping an entry need no search through the list. Symbols are
 * immutable and shared, so one that has left the cache lives on while a caller holds it.
 */
#include "services/qrSymbol.h"

#include <QHash>
#include <QPainter>
#include <QRectF>
#include <list>
#include <mutex>
#include <qrencode.h>
#include <stdexcept>

namespace {

// The most recent symbols: an order's tickets (at most 60) between its card and its print, with
// room for the orders around it.
class SymbolCache
{
public:
    std::shared_ptr<const QrSymbol> find(const QString &text)
    {
        std::lock_guard lock(m_mutex);
        const auto at = m_index.find(text);
        if (at == m_index.end())
            return nullptr;
        // Splicing moves the node without invalidating iterators, so the index stays right.
        m_order.splice(m_order.begin(), m_order, at.value());
        return at.value()->second;
    }
    void keep(const QString &text, std::shared_ptr<const QrSymbol> symbol)
    {
        std::lock_guard lock(m_mutex);
        // Two threads may have encoded the same text at once; the first one kept stays.
        if (m_index.contains(text))
            return;
        m_order.emplace_front(text, std::move(symbol));
        m_index.insert(text, m_order.begin());
        if (m_order.size() > kKept) {
            // The index entry goes first, since its key is read from the node about to be
            // destroyed.
            m_index.remove(m_order.back().first);
            m_order.pop_back();
        }
    }

private:
    static constexpr size_t kKept = 256;
    using Entry = std::pair<QString, std::shared_ptr<const QrSymbol>>;
    std::mutex m_mutex;
    std::list<Entry> m_order; // most recent first
    QHash<QString, std::list<Entry>::iterator> m_index;
};

SymbolCache &cache()
{
    static SymbolCache symbols;
    return symbols;
}

} // namespace

QrSymbol::QrSymbol(int size, QList<QRect> runs)
    : m_size(size)
    , m_runs(std::move(runs))
{
}

std::shared_ptr<const QrSymbol> QrSymbol::of(const QString &text)
{
    if (std::shared_ptr<const QrSymbol> known = cache().find(text))
        return known;
    // Encoding runs outside the cache's lock, so a slow one does not hold up other threads.
    std::shared_ptr<const QrSymbol> symbol = encode(text);
    cache().keep(text, symbol);
    return symbol;
}

std::shared_ptr<const QrSymbol> QrSymbol::encode(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets libqrencode choose the smallest symbol that fits.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_L), &QRcode_free);
    if (!code)
        throw std::runtime_error("QR symbol could not be encoded");
    const int n = code->width;
    QList<QRect> runs;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n;) {
            // Bit 0 of a module's byte is set for dark. A row 1110100 gives one run at x 0 of
            // width 3 and one at x 4 of width 1.
            if (!(code->data[y * n + x] & 1)) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < n && (code->data[y * n + x] & 1))
                ++x;
            runs.append(QRect(start, y, x - start, 1));
        }
    }
    return std::shared_ptr<const QrSymbol>(new QrSymbol(n, std::move(runs)));
}

void QrSymbol::draw(QPainter &painter, const QRectF &square) const
{
    if (m_size <= 0)
        return;
    painter.save();
    painter.translate(square.topLeft());
    painter.scale(square.width() / m_size, square.height() / m_size);
    // An outline would spill over into the neighbouring light modules.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRects(m_runs.constData(), int(m_runs.size()));
    painter.restore();
}
