/*
 * Shows the version, the time left in the session, a counter name and a ticket count. Two full
 * pages are built, one wide and one narrow, and resizeEvent() brings up the one that fits. A timer
 * calls _decodeToken() each second; it reads the account again, stores the countdown text and
 * calls render(). The members hold the values and render() copies them into the page for the
 * current width, so the page that is not showing may hold old text until the next switch.
 */
#include "widgets/footer.h"

#include "models/user_authentication_model.h"
#include "platform/clock.h"
#include "services/activityLog.h"
#include "services/databaseServices.h"
#include "services/sessionCountdown.h"
#include "widgets/plainLabel.h"
#include "widgets/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The access token kept for a user name, or none when the account is missing.
std::optional<QString> storedToken(const QString &userName)
{
    // The result is the whole account, not just a name.
    const std::optional<UserCredential> account = DatabaseService::instance().getUserName(userName);
    if (!account)
        return std::nullopt;
    return account->accessToken;
}

QFrame *verticalLine(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedSize(1, 40);
    theme::setRole(line, "blackRule");
    return line;
}

// The three blocks (time left, counter, count) in a row, with a rule between them.
QList<QLabel *> addBlocks(QWidget *page, QHBoxLayout *row, int margin)
{
    // The list keeps the order from left to right, and render() relies on it: 0 is the time left,
    // 1 the counter, 2 the count. A rule goes before blocks 1 and 2 only.
    QList<QLabel *> blocks;
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            row->addWidget(verticalLine(page));
        auto *block = plainLabel(QString(), page);
        block->setObjectName(QStringLiteral("footerBlock%1").arg(i));
        block->setTextFormat(Qt::RichText); // blockHtml's own markup, the values escaped
        block->setAlignment(Qt::AlignCenter);
        block->setContentsMargins(margin, 0, margin, 0);
        row->addWidget(block);
        blocks << block;
    }
    return blocks;
}

QString blockHtml(const QString &label, const QString &value, int labelSize, int valueSize)
{
    // Each arg() fills the lowest-numbered marker still in the string, so the value has to go in
    // last: a value containing "%4" put in earlier would be taken for a marker. Escaping keeps
    // characters such as < and & as plain text.
    return QStringLiteral("<div align=\"center\" style=\"color:%1\"><span "
                          "style=\"font-size:%2px\">%3</span><br>"
                          "<span style=\"font-size:%4px; font-weight:bold\">%5</span></div>")
        .arg(theme::accent().name())
        .arg(labelSize)
        .arg(label.toHtmlEscaped())
        .arg(valueSize)
        .arg(value.toHtmlEscaped());
}

} // namespace

CustomFooter::CustomFooter(const QString &userName, const QString &counterName, QWidget *parent)
    : QWidget(parent)
    , m_userName(userName)
    , m_counterName(counterName)
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("customFooter"));
    setAutoFillBackground(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_pages = new QStackedLayout(this);

    // Wide: logo and version at the left; the three blocks at the right.
    m_wide = new QWidget(this);
    m_wide->setObjectName(QStringLiteral("wideFooter"));
    auto *wideRow = new QHBoxLayout(m_wide);
    wideRow->setContentsMargins(16, 6, 16, 6);
    auto *left = new QVBoxLayout;
    left->setSpacing(2);
    auto *logo = plainLabel(QString(), m_wide);
    logo->setPixmap(QPixmap(QStringLiteral(":/lib/assets/Veltra_logo.png"))
                        .scaledToHeight(40, Qt::SmoothTransformation));
    left->addWidget(logo);
    m_wideVersion = plainLabel(QStringLiteral("Ticketing system: ") + version(), m_wide);
    m_wideVersion->setObjectName(QStringLiteral("footerVersion"));
    m_wideVersion->setFont(theme::font(15, QFont::DemiBold));
    theme::setRole(m_wideVersion, "muted");
    left->addWidget(m_wideVersion);
    wideRow->addLayout(left);
    wideRow->addStretch(1);
    m_wideBlocks = addBlocks(m_wide, wideRow, 12);

    // Narrow: version above, the blocks centred beneath.
    m_narrow = new QWidget(this);
    m_narrow->setObjectName(QStringLiteral("narrowFooter"));
    auto *narrowColumn = new QVBoxLayout(m_narrow);
    narrowColumn->setContentsMargins(8, 4, 8, 4);
    narrowColumn->setSpacing(2);
    m_narrowVersion = plainLabel(version(), m_narrow);
    m_narrowVersion->setObjectName(QStringLiteral("footerVersion"));
    m_narrowVersion->setAlignment(Qt::AlignCenter);
    theme::setRole(m_narrowVersion, "muted");
    narrowColumn->addWidget(m_narrowVersion);
    auto *narrowRow = new QHBoxLayout;
    narrowRow->addStretch(1);
    m_narrowBlocks = addBlocks(m_narrow, narrowRow, 6);
    for (QLabel *block : m_narrowBlocks)
        block->setWordWrap(true);
    narrowRow->addStretch(1);
    narrowColumn->addLayout(narrowRow);

    // A stacked layout asks for the largest minimum of its pages, the hidden one included. With
    // the width ignored, the wide page cannot stop the footer from shrinking to the size at which
    // the narrow one takes over.
    m_wide->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_narrow->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_pages->addWidget(m_wide);
    m_pages->addWidget(m_narrow);

    // Today's count, once; a failure leaves 0.
    m_ticketCount
        = activity_log::storeOr(0, [] { return DatabaseService::instance().getTicketCount(); });

    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &CustomFooter::_decodeToken);
    m_timer->start();
    // The event loop has not run the first countdown yet, so this fills the blocks with an empty
    // time and the values already known.
    render();
    // The first countdown as soon as the footer has its width, not a second later.
    QTimer::singleShot(0, this, &CustomFooter::_decodeToken);
}

bool CustomFooter::isWideLayout() const
{
    // This asks the stack, not the width. Before the first resize the answer is true, because the
    // first page added is the current one.
    return m_pages->currentWidget() == m_wide;
}

QLabel *CustomFooter::versionLabel() const
{
    return isWideLayout() ? m_wideVersion : m_narrowVersion;
}

void CustomFooter::_decodeToken()
{
    // Qt does not support exceptions that leave a slot, so a failed read ends here and its message
    // is shown in place of the time. m_expired then keeps its last value, and the next tick tries
    // again.
    try {
        const SessionCountdown countdown = sessionCountdown(
            storedToken(m_userName), Clock::current().nowMicros() / 1000000, width() > narrowWidth);
        m_countdown = countdown.text;
        m_expired = countdown.expired;
    } catch (const std::exception &e) {
        // The account could not be read.
        m_countdown = QStringLiteral("Error decoding token: ") + QString::fromUtf8(e.what());
    }
    render();
}

void CustomFooter::resizeEvent(QResizeEvent *event)
{
    // A width of exactly narrowWidth counts as narrow. _decodeToken() and render() make the same
    // comparison, and all three must agree, or the text would be written to the page that is not
    // showing.
    QWidget *page = event->size().width() > narrowWidth ? m_wide : m_narrow;
    QWidget::resizeEvent(event);
    // m_countdown is empty until the first countdown has run, so a page switch before then does
    // not read the account.
    if (m_pages->currentWidget() != page) {
        m_pages->setCurrentWidget(page);
        // The countdown's form follows the width at once, not at the next tick.
        if (!m_countdown.isEmpty())
            _decodeToken();
    }
    // This is needed even when the page stays the same, since the narrow version label changes its
    // font size with the width.
    render();
}

void CustomFooter::render()
{
    const bool wide = width() > narrowWidth;
    const QStringList labels = { QStringLiteral("Session expires in"), QStringLiteral("Counter"),
                                 QStringLiteral("Count") };
    const QStringList values = { m_countdown, m_counterName, QString::number(m_ticketCount) };
    QList<QLabel *> &blocks = wide ? m_wideBlocks : m_narrowBlocks;
    // Labels and values are looked up by block number, so both lists need at least as many entries
    // as there are blocks, in the order addBlocks() made them.
    for (int i = 0; i < blocks.size(); ++i)
        blocks[i]->setText(wide ? blockHtml(labels[i], values[i], 16, 16)
                                : blockHtml(labels[i], values[i], 10, 14));
    m_narrowVersion->setFont(theme::font(width() >= smallVersionWidth ? 15 : 12, QFont::DemiBold));
}
