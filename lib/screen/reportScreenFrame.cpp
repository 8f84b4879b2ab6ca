#include "screen/reportScreenFrame.h"

#include "platform/clock.h"
#include "screen/routes.h"
#include "services/commonService.h"
#include "services/detachedTask.h"
#include "utils/textFormats.h"
#include "widgets/alertDailog.h"
#include "widgets/arrowIcon.h"
#include "widgets/bottomSheet.h"
#include "widgets/customAppBar.h"
#include "widgets/customToggleButton.h"
#include "widgets/dateRangePicker.h"
#include "widgets/displayPieces.h"
#include "widgets/footer.h"
#include "widgets/navigator.h"
#include "widgets/overlayLayer.h"
#include "widgets/plainLabel.h"
#include "widgets/reportPieces.h"
#include "widgets/textController.h"
#include "widgets/theme.h"
#include "widgets/toster.h"

#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

namespace {

// A label of the given size and weight whose colour comes with its role.
QLabel *textLabel(const QString &text, double size, int weight, const char *role, QWidget *parent)
{
    auto *label = plainLabel(text, parent);
    label->setFont(theme::font(size, weight));
    theme::setRole(label, role);
    return label;
}

// Opens the download menu when the pointer moves onto the button.
class HoverOpens : public QObject
{
public:
    HoverOpens(QObject *parent, std::function<void()> onEnter)
        : QObject(parent)
        , m_onEnter(std::move(onEnter))
    {
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        // A press beside the open menu closes it on the button's own area; the pointer then
        // "enters" the button again with the button held. That is no hover: it must not reopen it.
        if (event->type() == QEvent::Enter && QGuiApplication::mouseButtons() == Qt::NoButton)
            m_onEnter();
        // False passes the event on, so the button still gets its own hover handling.
        return false;
    }

private:
    std::function<void()> m_onEnter;
};

} // namespace

const QStringList &ReportScreenFrame::formats()
{
    // Built once and used by both the wide menu and the compact sheet. The texts are labels and
    // also the values given to handleDownload(), so rewording one changes what the download
    // receives.
    static const QStringList items { QStringLiteral("XLSX"), QStringLiteral("CSV"),
                                     QStringLiteral("PDF") };
    return items;
}

ReportScreenFrame::ReportScreenFrame(const SessionValues &session, const QString &title,
                                     const QStringList &tabs, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_title(title)
    , m_tabs(tabs)
{
    // Read once for both ends, so a midnight between two readings can't split them. The first
    // range is therefore a single day, today.
    const QDate today = Clock::current().nowLocal().date();
    m_start = today;
    m_end = today;
}

ReportScreenFrame::~ReportScreenFrame()
{
    // The menu is shown over the window rather than inside this screen, so it is taken down here
    // explicitly.
    m_downloadMenu.removeOverlay();
    if (m_sheet)
        m_sheet->close();
}

void ReportScreenFrame::build()
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new CustomAppBar(m_session, this));
    auto *goldLine = new QFrame(this);
    goldLine->setFixedHeight(1);
    theme::setRole(goldLine, "goldRule");
    column->addWidget(goldLine);
    m_pages = new QStackedWidget(this);
    m_wide = buildWide();
    m_compact = buildCompact();
    m_pages->addWidget(m_wide);
    m_pages->addWidget(m_compact);
    column->addWidget(m_pages, 1);
    column->addWidget(new CustomFooter(m_session.userName, m_session.counterName, this));
    m_wideShown = isWideLayout();
    m_pages->setCurrentWidget(m_wideShown ? m_wide : m_compact);
    render();
    loadAll();
}

QTabBar *ReportScreenFrame::makeTabBar(QWidget *parent)
{
    auto *bar = new QTabBar(parent);
    bar->setObjectName(QStringLiteral("reportTabs"));
    bar->setExpanding(false);
    bar->setDrawBase(false);
    for (const QString &tab : m_tabs)
        bar->addTab(tab);
    // Connected after the tabs are added, because QTabBar emits currentChanged when its first tab
    // goes in, and that is not a choice by the operator.
    connect(bar, &QTabBar::currentChanged, this, [this](int index) { selectTab(index); });
    return bar;
}

QWidget *ReportScreenFrame::buildWide()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("wideLayout"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 16, 24, 12);

    auto *top = new QHBoxLayout;
    auto *lines = new QVBoxLayout;
    lines->addWidget(textLabel(QStringLiteral("These reports belong to ") + m_session.userName
                                   + QStringLiteral(" only."),
                               14, 400, "value", page));
    lines->addWidget(textLabel(m_title, 18, 700, "strong", page));
    m_dateLine = textLabel(QString(), 16, 600, "dateLine", page);
    m_dateLine->setObjectName(QStringLiteral("dateLine"));
    lines->addWidget(m_dateLine);
    top->addLayout(lines);
    top->addStretch(1);

    auto *right = new QVBoxLayout;
    // Calendar icon, the fixed text and a drop-down arrow; the chosen range shows in the "Date:"
    // line.
    auto *chooser = new QPushButton(page);
    chooser->setObjectName(QStringLiteral("dateChooser"));
    auto *chooserRow = new QHBoxLayout(chooser);
    chooserRow->setContentsMargins(10, 4, 10, 4);
    auto *calendar = plainLabel(QString(), chooser);
    calendar->setPixmap(calendarIcon(theme::nearBlack()).pixmap(18, 18));
    auto *chooserText = plainLabel(QStringLiteral("Last 30 Days"), chooser);
    chooserText->setObjectName(QStringLiteral("chooserText"));
    auto *arrow = plainLabel(QStringLiteral("▾"), chooser);
    for (QLabel *l : { calendar, chooserText, arrow }) {
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        chooserRow->addWidget(l);
    }
    chooser->setMinimumSize(chooserRow->sizeHint());
    chooser->setCursor(Qt::PointingHandCursor);
    theme::setRole(chooser, "dateChooser");
    connect(chooser, &QPushButton::clicked, this, [this] { pickDateRange(); });
    m_dateChooser = chooser;
    right->addWidget(chooser);
    m_downloadButton = new QPushButton(downloadIcon(Qt::white), QStringLiteral("Download"), page);
    m_downloadButton->setObjectName(QStringLiteral("downloadButton"));
    m_downloadButton->setMinimumWidth(160);
    theme::setRole(m_downloadButton, "primary");
    connect(m_downloadButton, &QPushButton::pressed, this, [this] { toggleDownloadMenu(); });
    m_downloadButton->installEventFilter(
        new HoverOpens(m_downloadButton, [this] { toggleDownloadMenu(); }));
    right->addWidget(m_downloadButton);
    top->addLayout(right);
    column->addLayout(top);

    m_wideTabs = makeTabBar(page);
    column->addWidget(m_wideTabs);
    m_wideBody = new QVBoxLayout;
    column->addLayout(m_wideBody, 1);

    // A white back arrow on the accent colour.
    auto *back
        = new QPushButton(arrowIcon(Qt::LeftArrow, ArrowShape::Back, Qt::white, theme::offWhite()),
                          QStringLiteral("Back"), page);
    back->setObjectName(QStringLiteral("backButton"));
    theme::setRole(back, "primary");
    connect(back, &QPushButton::clicked, this, [this] { this->back(); });
    auto *backRow = new QHBoxLayout;
    backRow->addWidget(back);
    backRow->addStretch(1);
    column->addLayout(backRow);
    return page;
}

QWidget *ReportScreenFrame::buildCompact()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("compactLayout"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(12, 8, 12, 8);
    auto *bar = new QHBoxLayout;
    auto *lines = new QVBoxLayout;
    lines->addWidget(textLabel(m_title, 20, 700, "strong", page));
    lines->addWidget(textLabel(QStringLiteral("This reports belong to ") + m_session.userName
                                   + QStringLiteral(" only"),
                               14, 400, "caption", page));
    bar->addLayout(lines);
    bar->addStretch(1);
    // Each call also appends its button to the bar, so the order of calls is the order on screen:
    // download, then calendar.
    auto iconButton = [&](const QIcon &icon, const char *name) {
        auto *b = new QToolButton(page);
        b->setObjectName(QLatin1String(name));
        b->setIcon(icon);
        b->setIconSize(QSize(28, 28));
        b->setAutoRaise(true);
        bar->addWidget(b);
        return b;
    };
    m_compactDownload = iconButton(downloadIcon(theme::accent()), "compactDownload");
    m_compactCalendar = iconButton(calendarIcon(theme::accent()), "compactCalendar");
    connect(m_compactDownload, &QToolButton::clicked, this, [this] { openDownloadSheet(); });
    connect(m_compactCalendar, &QToolButton::clicked, this, [this] { pickDateRange(); });
    column->addLayout(bar);
    m_compactTabs = makeTabBar(page);
    column->addWidget(m_compactTabs);
    m_compactBody = new QVBoxLayout;
    column->addLayout(m_compactBody, 1);
    return page;
}

bool ReportScreenFrame::isWideLayout() const
{
    // A width of exactly compactWidth still counts as compact.
    return width() > compactWidth;
}

QTabBar *ReportScreenFrame::tabBar() const
{
    // Goes by the page on show rather than the current width, so the answer matches what is
    // visible even before a resize has been handled.
    return m_wideShown ? m_wideTabs : m_compactTabs;
}

QWidget *ReportScreenFrame::body() const
{
    return m_wideShown ? m_wideContent.data() : m_compactContent.data();
}

void ReportScreenFrame::selectTab(int index)
{
    // Both bars report here. QTabBar gives -1 when it has no current tab, and the range check
    // turns that away; with three tabs, only 0 to 2 pass. Choosing the tab already shown doesn't
    // build it again.
    if (index == m_selectedTab || index < 0 || index >= m_tabs.size())
        return;
    m_selectedTab = index;
    render();
}

void ReportScreenFrame::refreshChrome()
{
    m_dateLine->setText(QStringLiteral("Date: ") + dayMonthYearText(m_start) + QStringLiteral(" - ")
                        + dayMonthYearText(m_end));
    const bool chooser = dateChooserFlag();
    m_dateChooser->setVisible(chooser);
    m_compactCalendar->setVisible(chooser);
    // The hidden bar is set too, so crossing to the other layout shows the same tab. Signals are
    // blocked because this mirrors m_selectedTab and must not come back through selectTab() as a
    // new choice.
    for (QTabBar *bar : { m_wideTabs, m_compactTabs }) {
        const QSignalBlocker quiet(bar);
        bar->setCurrentIndex(m_selectedTab);
    }
}

void ReportScreenFrame::render()
{
    if (!m_pages)
        return;
    refreshChrome();
    if (!m_wideShown) {
        replaceInLayout(m_compactBody, m_compactContent, compactTab(m_selectedTab));
        return;
    }
    if (m_wideContent && m_wideContentTab == m_selectedTab
        && refreshWideTab(m_selectedTab, m_wideContent)) {
        // The rows just read are painted now rather than at the window's next update tick: the
        // table kept its place, so nothing moves after this paint.
        if (m_wideContent->isVisible())
            m_wideContent->repaint();
        return;
    }
    m_wideContentTab = m_selectedTab;
    replaceInLayout(m_wideBody, m_wideContent, wideTab(m_selectedTab));
}

void ReportScreenFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only crossing the width limit matters here; other resizes are left to the layouts.
    if (!m_pages || isWideLayout() == m_wideShown)
        return;
    m_wideShown = isWideLayout();
    // The open menu was placed against the wide page's button, which is about to be hidden or
    // shown anew.
    m_downloadMenu.removeOverlay();
    m_pages->setCurrentWidget(m_wideShown ? m_wide : m_compact);
    // The page coming into view missed every render() made while it was hidden, so its tab and
    // dates may be out of date.
    render();
}

void ReportScreenFrame::toggleDownloadMenu()
{
    // Measured at each opening, since the button moves with the window's size.
    const QVariantMap where = BaseServices::findOffsetAndHeight(m_downloadButton);
    QPointer<ReportScreenFrame> self(this);
    m_downloadMenu.showHistoryOpenoverlay(
        window(), formats(),
        [self](const QString &format) {
            // The menu belongs to the window and may call back after this screen is gone; the
            // guarded pointer turns such a choice into nothing.
            if (self)
                self->handleDownload(format);
        },
        where.value(QStringLiteral("offset")).toPoint(),
        where.value(QStringLiteral("size")).toSize());
}

OverlayLayer *ReportScreenFrame::openDownloadSheet()
{
    if (m_sheet)
        m_sheet->close();
    BottomSheet::Look look;
    look.veil = theme::faintVeil();
    look.radius = 16;
    look.fill = theme::sheetFill();
    // The bottom corners sit below the window's edge: only the top ones show as curved.
    look.belowEdge = 16;
    const BottomSheet sheet = BottomSheet::open(this, QStringLiteral("downloadSheet"), look);
    OverlayLayer *layer = sheet.layer;
    m_sheet = layer;
    sheet.column->setContentsMargins(16, 12, 16, 28);
    QPointer<ReportScreenFrame> self(this);
    for (const QString &format : formats()) {
        auto *item = new QPushButton(format, sheet.panel);
        item->setObjectName(QStringLiteral("sheetItem"));
        item->setFlat(true);
        item->setMinimumHeight(44);
        theme::setRole(item, "sheetItem");
        connect(item, &QPushButton::clicked, layer, [self, layer, format] {
            layer->close();
            if (self)
                self->handleDownload(format);
        });
        sheet.column->addWidget(item);
    }
    sheet.place();
    return layer;
}

void ReportScreenFrame::pickDateRange()
{
    QCoro::connect(DateRangePicker::pick(window(), m_start, m_end), this,
                   [this](const std::optional<DateRange> &range) {
                       if (range)
                           showRange(*range);
                   });
}

void ReportScreenFrame::showRange(const DateRange &range)
{
    // Stored before refreshChrome(), which prints them; the next pickDateRange() also opens with
    // this range.
    m_start = range.start;
    m_end = range.end;
    // The date line at once; the tables once their lists for the new range are in.
    refreshChrome();
    loadAll();
}

void ReportScreenFrame::onOwnTurn(std::function<void()> job)
{
    // Jobs run in the order they were queued, one per pass of the event loop, so painting and
    // input get a turn between them. The flag keeps a single timer pending: three jobs queued in a
    // row start one timer, and runNextTurn() sets the next. The timer is bound to this screen and
    // dies with it.
    m_turns.append(std::move(job));
    if (!m_turnScheduled) {
        m_turnScheduled = true;
        QTimer::singleShot(0, this, &ReportScreenFrame::runNextTurn);
    }
}

void ReportScreenFrame::runNextTurn()
{
    // Cleared before the job runs, or a job calling onOwnTurn() would find the flag set and start
    // no timer. Example: with A and B waiting, A queues A2; the list is then B, A2, so B gets its
    // turn before A's next piece.
    m_turnScheduled = false;
    if (m_turns.isEmpty())
        return;
    // Taken off before it runs: a job may queue the next piece of its own list (which schedules
    // the next turn).
    const std::function<void()> job = m_turns.takeFirst();
    QPointer<ReportScreenFrame> self(this);
    job();
    // The job may have destroyed the screen, so the pointer is tested before any member is
    // touched. The flag is tested because the job may already have scheduled the next turn itself.
    if (self && !m_turns.isEmpty() && !m_turnScheduled) {
        m_turnScheduled = true;
        QTimer::singleShot(0, this, &ReportScreenFrame::runNextTurn);
    }
}

void ReportScreenFrame::loadEnded()
{
    // Each finished load counts down and only the last one goes on, so several lists cause one
    // render(). Example: three loads of which two were applied count 2, 1, 0, then one render()
    // and two signals. If none was applied, the screen is left as it is.
    if (--m_pendingLoads > 0 || m_appliedLoads.isEmpty())
        return;
    render();
    // Emptied before the signals go out, so a listener that starts another load adds to a fresh
    // list and not to the one being walked. The signals follow render(), so listeners find the new
    // content in place.
    const QStringList applied = std::exchange(m_appliedLoads, {});
    QPointer<ReportScreenFrame> self(this);
    for (const QString &name : applied) {
        // Any listener may close the screen, so this is asked again before each signal.
        if (!self)
            return;
        emit listLoaded(name, true);
    }
}

void ReportScreenFrame::back()
{
    m_downloadMenu.removeOverlay();
    Navigator *navigator = Navigator::of(this);
    const Navigator::ScreenBuilder build = Navigator::screenBuilder(routes::home);
    // Without a navigator or a registered home screen this one stays open. The false goes where
    // the sign-in screen passes its outcome's online flag.
    if (navigator && build)
        navigator->replace(build(m_session, false), routes::home);
}

void ReportScreenFrame::showLoadFailure(const std::exception &e)
{
    showToastOrSnackBar(this, QStringLiteral("Something went wrong ") + QString::fromUtf8(e.what()),
                        false);
}

namespace {

// The written file's path, none for a format that is not offered, or the failure's text.
struct ExportResult
{
    std::optional<QString> path;
    std::optional<QString> failure;
};

QCoro::Task<ExportResult> writeExportFile(report_views::ExportContent content, QString format,
                                          QString counterName, QString userName)
{
    ExportResult result;
    try {
        QCoro::Task<std::optional<QString>> writing = report_views::writeExportInSlices(
            std::move(content), std::move(format), std::move(counterName), std::move(userName));
        result.path = co_await std::move(writing);
    } catch (const std::exception &e) {
        result.failure = QString::fromUtf8(e.what());
    }
    co_return result;
}

} // namespace

void ReportScreenFrame::runExport(report_views::ExportContent content, const QString &format)
{
    const QString invalidFormat = content.invalidFormatMessage;
    // A long table is written a slice at a time; the screen may be left meanwhile.
    QCoro::connect(
        writeExportFile(std::move(content), format, m_session.counterName, m_session.userName),
        this, [this, invalidFormat](const ExportResult &result) {
            if (result.failure) {
                // A failed file is said, never passed over in silence.
                runDetached(CustomAlertDailog::ShowAlertDialog(this, *result.failure));
            } else if (!result.path) {
                showToastOrSnackBar(this, invalidFormat, false, true);
            } else {
                showToastOrSnackBar(this, QStringLiteral("Download complete!"), true, true,
                                    *result.path);
            }
        });
}
