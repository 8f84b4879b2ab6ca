/*
 * Shows the gate's window and turns each text entered into one answer on its panel. Enter in the
 * input field runs scanned, which asks the GateCheckin, paints the result and starts a single-shot
 * timer; the timer, or Esc, brings back the waiting panel. With a site set, a second timer gives
 * the site small slices of time between scans and refreshes the status line. Both timers and the
 * input run in one event loop, so a scan and a retry take turns. The checkin and the site belong
 * to the caller and must outlive the window.
 */
#include "gateWindow.h"

#include "siteCheckin.h"

#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const char *const kWaitingColour = "#263238";
const char *const kAdmittedColour = "#1B7F3A";
const char *const kRefusedColour = "#B71C1C";

QString fromStd(const std::string &text)
{
    return QString::fromStdString(gate::printable(text));
}

QString monumentLabel(qint64 code, const QMap<qint64, QString> &names)
{
    const auto name = names.constFind(code);
    return name != names.cend() ? *name : QStringLiteral("Monument %1").arg(code);
}

// hh:mm:ss of a stored yyyy-MM-dd HH:mm:ss.zzz time; the whole text when it is not that.
QString clockTime(const std::string &timestamp)
{
    // In yyyy-MM-dd 09:30:15.123 the clock starts at index 11 and is 8 long, so 09:30:15 is shown.
    // The test for 19 characters keeps substr within the text.
    return timestamp.size() >= 19 ? QString::fromStdString(timestamp.substr(11, 8))
                                  : fromStd(timestamp);
}

} // namespace

GateWindow::GateWindow(const gate::GateCheckin &checkin, QString gateName, QWidget *parent)
    : QWidget(parent)
    , m_checkin(checkin)
    , m_gateName(std::move(gateName))
    , m_now([] { return gate::localNow().timestamp; })
{
    setWindowTitle(QStringLiteral("Ticket gate — %1").arg(m_gateName));

    m_panelWidget = new QWidget(this);
    // The style sheet in showPanel picks the panel by this name; change both together.
    m_panelWidget->setObjectName(QStringLiteral("gatePanel"));
    m_panelWidget->setAttribute(Qt::WA_StyledBackground);
    m_title = new QLabel(m_panelWidget);
    m_title->setObjectName(QStringLiteral("gateTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_text = new QLabel(m_panelWidget);
    m_text->setObjectName(QStringLiteral("gateText"));
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    // Every text shown comes from outside (the scanned text, the gate's name, another gate's in
    // an admission): shown as it stands, never read as markup.
    m_text->setTextFormat(Qt::PlainText);
    m_title->setTextFormat(Qt::PlainText);
    auto *panelLayout = new QVBoxLayout(m_panelWidget);
    panelLayout->addStretch(1);
    panelLayout->addWidget(m_title);
    panelLayout->addWidget(m_text);
    panelLayout->addStretch(1);

    m_input = new QLineEdit(this);
    m_input->setObjectName(QStringLiteral("gateInput"));
    m_input->setPlaceholderText(
        QStringLiteral("Scan a ticket (or type its QR text and press Enter)"));
    // Far above QLineEdit's default of 32767, beyond which it cuts text: an overlong scan then
    // reaches scanned at its real length, up to 1048576 characters.
    m_input->setMaxLength(1 << 20);
    m_footer = new QLabel(this);
    m_footer->setObjectName(QStringLiteral("gateFooter"));
    m_footer->setTextFormat(Qt::PlainText);
    m_footer->setText(
        QStringLiteral("Gate %1 · Esc clears the panel · Ctrl+Q quits").arg(m_gateName));

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("gateStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setAttribute(Qt::WA_StyledBackground);
    m_status->hide();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_status);
    layout->addWidget(m_panelWidget, 1);
    layout->addWidget(m_input);
    layout->addWidget(m_footer);

    QFont titleFont = font();
    titleFont.setPointSize(64);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    QFont textFont = font();
    textFont.setPointSize(36);
    m_text->setFont(textFont);
    QFont inputFont = font();
    inputFont.setPointSize(16);
    m_input->setFont(inputFont);
    QFont statusFont = font();
    statusFont.setPointSize(20);
    statusFont.setBold(true);
    m_status->setFont(statusFont);

    m_back = new QTimer(this);
    m_back->setSingleShot(true);
    m_back->setInterval(4000);
    connect(m_back, &QTimer::timeout, this, &GateWindow::showWaiting);
    connect(m_input, &QLineEdit::returnPressed, this, &GateWindow::scanned);
    auto *clear = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(clear, &QShortcut::activated, this, [this] {
        m_input->clear();
        showWaiting();
    });
    auto *quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    connect(quit, &QShortcut::activated, this, &QWidget::close);

    // Only now, since showWaiting uses the timer, the labels, the footer and the input made above.
    showWaiting();
    // Focus given to the window goes on to the input, or a scanner's keystrokes would be lost.
    setFocusProxy(m_input);
    m_input->setFocus();
}

void GateWindow::setPanelDuration(std::chrono::milliseconds duration)
{
    m_back->setInterval(int(duration.count()));
}

// Null is allowed: it stops the timer and hides the status line. The timer is made and connected
// once, and its tick reads m_site afresh, so a second call with another site adds no second tick.
void GateWindow::setSite(gate::SiteAdmissions *site)
{
    m_site = site;
    if (!m_resume) {
        m_resume = new QTimer(this);
        m_resume->setInterval(200);
        // A tick waits for the server 10 ms at most: a connection attempt goes on at the next
        // tick (soon, while one is under way), and admissions made offline are sent a few
        // milliseconds' worth at a time.
        connect(m_resume, &QTimer::timeout, this, [this] {
            if (!m_site)
                return;
            if (m_site->resume(std::chrono::milliseconds(10), std::chrono::milliseconds(20)))
                showStatus();
            // While a connection is being made the next tick comes after 10 ms instead of 200, so
            // that an attempt cut into 10 ms slices is not stretched by long pauses.
            const bool connecting
                = m_site->connection().state() == gate::SiteConnection::State::Connecting;
            m_resume->setInterval(connecting ? 10 : 200);
        });
    }
    if (m_site)
        m_resume->start();
    else
        m_resume->stop();
    showStatus();
}

QString GateWindow::statusText() const
{
    // isHidden tells only whether the label itself was hidden, so the text is available even
    // before the window is shown; isVisible would say no then.
    return m_status->isHidden() ? QString() : m_status->text();
}

void GateWindow::showStatus()
{
    if (!m_site) {
        m_status->hide();
        return;
    }
    using Status = gate::SiteAdmissions::Status;
    const Status status = m_site->status();
    const QString waiting = QStringLiteral("%1 waiting to be sent").arg(m_site->waiting());
    QString text;
    const char *colour = "#1B5E20";
    switch (status) {
    case Status::Online:
        text = QStringLiteral("ONLINE · all admissions on the site's server");
        break;
    case Status::Sending:
        text = QStringLiteral("ONLINE · sending: %1").arg(waiting);
        colour = "#33691E";
        break;
    case Status::Offline:
        text = QStringLiteral("OFFLINE · admitting from this gate's journal · %1").arg(waiting);
        colour = "#E65100";
        break;
    }
    m_status->setText(text);
    m_status->setToolTip(QString::fromStdString(m_site->problem()));
    m_status->setStyleSheet(
        QStringLiteral("#gateStatus { background-color: %1; color: white; padding: 6px; }")
            .arg(QLatin1String(colour)));
    m_status->show();
}

QString GateWindow::panelTitle() const
{
    return m_title->text();
}

QString GateWindow::panelText() const
{
    return m_text->text();
}

QWidget *GateWindow::panelWidget() const
{
    return m_panelWidget;
}

QString GateWindow::titleFor(const gate::GateAnswer &answer)
{
    return answer.admitted() ? QStringLiteral("ADMITTED") : QStringLiteral("NOT ADMITTED");
}

QString GateWindow::textFor(const gate::GateAnswer &answer, const QMap<qint64, QString> &names)
{
    using Outcome = gate::GateAnswer::Outcome;
    const gate::TicketCheck &check = answer.check;
    switch (answer.outcome) {
    case Outcome::Admitted:
        // One arg call with three texts replaces the markers in a single pass, so a %1 inside a
        // visitor type or a monument's name is shown as it is.
        return QStringLiteral("%1\n%2%3")
            .arg(QString::fromStdString(check.visitorType),
                 monumentLabel(check.monumentCode, names),
                 answer.offline ? QStringLiteral("\n(offline: sent to the server later)")
                                : QString());
    case Outcome::AlreadyAdmitted:
        return QStringLiteral("Already admitted at %1 by gate %2%3")
            .arg(clockTime(answer.admission.admittedAt), fromStd(answer.admission.gate),
                 answer.offline ? QStringLiteral(" (offline)") : QString());
    case Outcome::OtherMonument:
        return QStringLiteral("For another monument: %1")
            .arg(monumentLabel(check.monumentCode, names));
    case Outcome::OtherDay:
        return QStringLiteral("Valid on %1, not today")
            .arg(QString::fromStdString(check.validityDate));
    case Outcome::Cancelled:
        return QStringLiteral("Cancelled at the counter");
    case Outcome::NotRecorded:
        return QStringLiteral("The admission could not be recorded: call the supervisor");
    case Outcome::Refused:
        break;
    }
    QString reason = QString::fromStdString(gate::faultText(check.fault));
    // Needs a non-empty fault text, as it changes the first character in place.
    reason[0] = reason[0].toUpper();
    return reason + QStringLiteral(": not a ticket of this site");
}

void GateWindow::scanned()
{
    const QString text = m_input->text();
    // Emptied at once, whatever the answer, so that the next scan does not run on behind this one.
    m_input->clear();
    if (text.trimmed().isEmpty())
        return;
    // Holds the bytes that the string_view below points into, so it has to live until answer
    // returns.
    const QByteArray bytes = text.toUtf8();
    // Length is measured in UTF-8 bytes. Above twice the ticket limit the text is not read at all,
    // only its length reported; up to there answer judges it, long ones included.
    const gate::GateAnswer answer = std::size_t(bytes.size()) > 2 * gate::kMaxTicketTextLength
        ? gate::GateCheckin::tooLong(std::size_t(bytes.size()))
        : m_checkin.answer(std::string_view(bytes.constData(), std::size_t(bytes.size())), m_now());
    showPanel(answer.admitted() ? Panel::Admitted : Panel::Refused, titleFor(answer),
              textFor(answer, m_names));
    // Recording may have put the gate offline or added to what waits, so the status is refreshed
    // without waiting for the next tick.
    showStatus();
    m_footer->setText(QString::fromStdString(answer.line));
    // Starting again restarts the count: a ticket scanned 3 s after another still gets its full 4
    // s.
    m_back->start();
}

void GateWindow::showPanel(Panel panel, const QString &title, const QString &text)
{
    m_panel = panel;
    m_title->setText(title);
    m_text->setText(text);
    const char *colour = panel == Panel::Admitted ? kAdmittedColour
        : panel == Panel::Refused                 ? kRefusedColour
                                                  : kWaitingColour;
    // A style sheet, not a palette: it holds under any application style sheet.
    m_panelWidget->setStyleSheet(
        QStringLiteral("#gatePanel { background-color: %1; }"
                       " #gatePanel QLabel { color: white; background: transparent; }")
            .arg(QLatin1String(colour)));
}

// Reached from the constructor, the timer and Esc. It leaves the input's text alone, so a
// half-typed text survives the timeout; the Esc shortcut clears it first.
void GateWindow::showWaiting()
{
    m_back->stop();
    showPanel(Panel::Waiting, QStringLiteral("SCAN A TICKET"),
              QStringLiteral("Gate %1").arg(m_gateName));
    m_footer->setText(
        QStringLiteral("Gate %1 · Esc clears the panel · Ctrl+Q quits").arg(m_gateName));
    m_input->setFocus();
}
