/*
 * Builds, places and paints the sign-in frame in two arrangements, chosen by its current width.
 * The constructor makes the widgets of both once; arrange() then only shows, hides and places
 * them, on each resize and whenever the card asks for a new layout. m_arranging stops a layout
 * request that arrives during arrange() from starting it again. Screens add their fields to the
 * form after construction, and the card's size follows through that same request.
 */
#include "screen/signInFrame.h"

#include "platform/clock.h"
#include "services/connectivity.h"
#include "widgets/activityLogFlow.h"
#include "widgets/dateRangePicker.h"
#include "widgets/plainLabel.h"
#include "widgets/theme.h"

#include <QCoroTask>
#include <QDate>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The stretches on both sides centre the logos in the space the caption leaves, and an empty
// caption adds no label. The row is returned without a parent, so the caller must give it one or
// put it into a layout.
QWidget *logoRow(const QStringList &assets, int height, const QString &caption = QString())
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!caption.isEmpty()) {
        auto *label = plainLabel(caption);
        theme::setRole(label, "caption");
        layout->addWidget(label);
    }
    layout->addStretch();
    for (const QString &asset : assets) {
        auto *logo = plainLabel();
        logo->setPixmap(QPixmap(asset).scaledToHeight(height, Qt::SmoothTransformation));
        layout->addWidget(logo);
    }
    layout->addStretch();
    return row;
}

const QStringList kUpperLogos = { QStringLiteral(":/lib/assets/vesh_print.png"),
                                  QStringLiteral(":/lib/assets/zor_print.png") };
const QStringList kLowerLogos = { QStringLiteral(":/lib/assets/Veltra_logo.png"),
                                  QStringLiteral(":/lib/assets/Tallix_logo.png") };

} // namespace

SignInFrame::SignInFrame(const QString &title, QWidget *parent)
    : QWidget(parent)
{
    setAutoFillBackground(false);
    m_topBar = logoRow(kUpperLogos, 40);
    m_topBar->setParent(this);
    m_topBar->setAutoFillBackground(true); // white, as the window
    m_bottomBar = logoRow(kLowerLogos, 28, QStringLiteral("Powered by"));
    m_bottomBar->setParent(this);

    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("signInCard"));
    theme::setRole(m_card, "card");
    auto *card = new QVBoxLayout(m_card);
    card->setContentsMargins(28, 24, 28, 20);
    card->setSpacing(10);
    m_cardLogos = logoRow(kUpperLogos, 64);
    card->addWidget(m_cardLogos);

    m_message = plainLabel();
    m_message->setObjectName(QStringLiteral("signInMessage"));
    m_message->setWordWrap(true);
    m_message->setFont(theme::font(13, QFont::Bold));
    theme::setRole(m_message, "error");
    // A hidden label takes no room in the layout, so the title moves up until setMessage gets a
    // text.
    m_message->hide();
    card->addWidget(m_message);

    auto *titleRow = new QHBoxLayout;
    auto *titleLabel = plainLabel(title);
    titleLabel->setObjectName(QStringLiteral("signInTitle"));
    titleLabel->setFont(theme::font(22, QFont::Bold));
    theme::setRole(titleLabel, "title");
    titleRow->addWidget(titleLabel);
    titleRow->addStretch();
    m_globe = new QToolButton;
    m_globe->setObjectName(QStringLiteral("globeButton"));
    m_globe->setAutoRaise(true);
    m_globe->setIconSize(QSize(24, 24));
    m_globe->setFocusPolicy(Qt::NoFocus); // it has no action
    titleRow->addWidget(m_globe);
    card->addLayout(titleRow);

    m_form = new QVBoxLayout;
    m_form->setSpacing(8);
    card->addLayout(m_form);
    m_cardPoweredBy = logoRow(kLowerLogos, 28, QStringLiteral("Powered by"));
    card->addWidget(m_cardPoweredBy);
    card->addStretch(); // on the narrow layout the form stays at the top of its column
    setConnected(false);
    // The card follows its content: a message shown or cleared, a widget shown or hidden.
    m_card->installEventFilter(this);
    arrange();
}

bool SignInFrame::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only watched, never consumed: the card must still receive it to lay out its own
    // content.
    if (watched == m_card && event->type() == QEvent::LayoutRequest && !m_arranging)
        arrange();
    return QWidget::eventFilter(watched, event);
}

void SignInFrame::setMessage(const QString &message)
{
    m_message->setText(message);
    // Showing or hiding the label makes the card ask for a new layout, which is how its height
    // follows without a call to arrange() here.
    m_message->setVisible(!message.isEmpty());
}

void SignInFrame::setConnected(bool connected)
{
    const QColor colour = theme::connectionColour(connected);
    m_globe->setIcon(theme::globeIcon(colour));
    m_globe->setProperty("globeColor", colour);
    // The icon takes its colour from the argument, but this text is read from Connectivity at the
    // moment of the call, so call again after each change of state.
    m_globe->setToolTip(Connectivity::current().describe());
}

// Put the widget into the form first: showing a widget that has no parent opens it as a window of
// its own. The list keeps the bare pointer and arrange() uses it on every run, so the widget must
// live as long as the frame.
void SignInFrame::showOnlyWhenWide(QWidget *widget)
{
    m_wideOnly.append(widget);
    widget->setVisible(isWide());
}

void SignInFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!isWide()) {
        painter.fillRect(rect(), theme::lightBeige());
        return;
    }
    // Loaded at the first wide paint and shared by all frames from then on. It is stretched to the
    // frame's size without keeping its proportions, and the veil has to be painted after it.
    static const QPixmap background(QStringLiteral(":/lib/assets/login_page1.png"));
    painter.drawPixmap(rect(), background);
    painter.fillRect(rect(), theme::pictureVeil());
}

void SignInFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void SignInFrame::arrange()
{
    const QScopedValueRollback<bool> arranging(m_arranging, true);
    const bool wide = isWide();
    // Visibility is settled before anything is measured, because hidden widgets do not count in
    // the card's size.
    m_topBar->setVisible(!wide);
    m_bottomBar->setVisible(!wide);
    m_cardLogos->setVisible(wide);
    m_cardPoweredBy->setVisible(wide);
    for (QWidget *w : std::as_const(m_wideOnly))
        w->setVisible(wide);
    // Recomputes the layout now and not at the next event, so the sizes read below include what
    // was just shown or hidden.
    if (QLayout *layout = m_card->layout())
        layout->activate();
    if (wide) {
        const int cardWidth = 480;
        // As tall as the content needs at the card's width: a wrapped message takes lines.
        const int needed = m_card->hasHeightForWidth() ? m_card->heightForWidth(cardWidth)
                                                       : m_card->sizeHint().height();
        // Never more than the frame less 20 pixels above and below. In a frame 700 high, content
        // needing 500 gets 500 with its top at 100; content needing 900 gets 660 with its top at
        // 20.
        const int cardHeight
            = std::min(height() - 40, std::max(needed, m_card->minimumSizeHint().height()));
        // The gap at the right is a twelfth of the width: at 1200 wide the card starts at 1200 -
        // 480 - 100 = 620 and ends at 1100.
        m_card->setGeometry(width() - cardWidth - width() / 12, (height() - cardHeight) / 2,
                            cardWidth, cardHeight);
    } else {
        const int top = m_topBar->sizeHint().height();
        const int bottom = m_bottomBar->sizeHint().height();
        m_topBar->setGeometry(0, 0, width(), top);
        m_bottomBar->setGeometry(0, height() - bottom, width(), bottom);
        m_card->setGeometry(0, top, width(), height() - top - bottom);
    }
    update();
}

void SignInFrame::showDateRangePickerPopup()
{
    const QDate today = Clock::current().nowLocal().date();
    // The frame is the context of the connection, so the callback, which uses `this`, does not run
    // once the frame is destroyed. Without a chosen range nothing is exported.
    QCoro::connect(DateRangePicker::pick(window(), today, today), this,
                   [this](const std::optional<DateRange> &range) {
                       if (range)
                           exportActivityLogsFrom(this, *range, QString(), QString());
                   });
}
