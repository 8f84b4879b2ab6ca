#pragma once

#include "models/sessionValues.h"
#include "services/reportViews.h"
#include "widgets/dateRangePicker.h"
#include "widgets/history_openoverlay.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

class CustomToggleButton;
class OverlayLayer;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QVBoxLayout;
class TextController;

// What the history and reports screens share: navigation bar and footer, the wide layout
// (three lines, date chooser, "Download" with its menu, tab bar, tab body, "Back") and the
// compact one (top bar with icons, bottom sheet of formats, tab bar, compact tab), the
// date range, and loads that keep in step with the status shown.
class ReportScreenFrame : public QWidget
{
    Q_OBJECT
public:
    static constexpr int compactWidth = 800; // this wide or narrower: the compact layout
    static const QStringList &formats(); // "XLSX", "CSV", "PDF"

    ~ReportScreenFrame() override;

    const SessionValues &session() const { return m_session; }
    QDate startDate() const { return m_start; }
    QDate endDate() const { return m_end; }
    int selectedTab() const { return m_selectedTab; }
    void selectTab(int index);
    bool isWideLayout() const;
    // Whether the date chooser (wide) and the calendar icon (compact) are offered.
    bool dateChooserFlag() const { return chooserShownOn(m_selectedTab); }

    HistoryOpenoverlay &downloadMenu() { return m_downloadMenu; }
    QPushButton *downloadButton() const { return m_downloadButton; }
    QWidget *dateChooser() const { return m_dateChooser; }
    QLabel *dateLine() const { return m_dateLine; }
    QToolButton *compactDownloadButton() const { return m_compactDownload; }
    QToolButton *compactCalendarButton() const { return m_compactCalendar; }
    QTabBar *tabBar() const; // of the layout in use
    QWidget *body() const; // the selected tab's content in the layout in use

    // Opens the menu under "Download", or closes it when open.
    void toggleDownloadMenu();
    // The compact layout's sheet of formats along the bottom edge.
    OverlayLayer *openDownloadSheet();
    // The two-step picker on the current range; a submitted range reloads every list.
    void pickDateRange();
    // What a chosen range does: the date line, then every list of the screen loaded again.
    void showRange(const DateRange &range);
    // Replaces this screen by the booking screen, online flag false.
    void back();

    virtual void handleDownload(const QString &format) = 0;

signals:
    // A load finished and was applied (ok) or failed (its toast shown); superseded loads say
    // nothing.
    void listLoaded(const QString &list, bool ok);

protected:
    ReportScreenFrame(const SessionValues &session, const QString &title, const QStringList &tabs,
                      QWidget *parent);
    // Builds the frame; called by the subclass's constructor once it is ready to render.
    void build();

    virtual bool chooserShownOn(int) const { return true; }
    virtual QWidget *wideTab(int tab) = 0;
    virtual QWidget *compactTab(int tab) = 0;
    // Brings `content`, built by wideTab(tab) for earlier lists, up to the lists now held, in
    // place; false when it has to be built again.
    virtual bool refreshWideTab(int, QWidget *) { return false; }
    // Reloads every list, in the screen's order.
    virtual void loadAll() = 0;

    // Rebuilds what the current layout shows.
    void render();

    // Runs `query` on a turn of the event loop of its own; its result replaces `*target` unless a
    // newer load of the same list was started meanwhile. A failure shows the error toast and
    // keeps the list. The lists started together (a new range loads three) are rendered once,
    // when the last of them is in, and each is announced as loaded after that render.
    template <typename T, typename Query>
    void load(QList<T> *target, report_views::LoadSequence *sequence, const QString &name,
              Query query)
    {
        loadInPieces(target, sequence, name, [query](QList<T> &list) {
            list = query();
            return false;
        });
    }
    // The same for a list read a piece at a time: `step(list)` reads the next piece into the
    // list and says whether to come back for another. Each piece is read on its own turn of the
    // event loop, so the window goes on between them; a load superseded meanwhile stops at its
    // next piece.
    template <typename List, typename Step>
    void loadInPieces(List *target, report_views::LoadSequence *sequence, const QString &name,
                      Step step)
    {
        const int ticket = sequence->begin();
        ++m_pendingLoads;
        readNextPiece(target, sequence, name, std::move(step), ticket, std::make_shared<List>());
    }
    template <typename List, typename Step>
    void readNextPiece(List *target, report_views::LoadSequence *sequence, const QString &name,
                       Step step, int ticket, std::shared_ptr<List> read)
    {
        onOwnTurn([this, target, sequence, name, step, ticket, read] {
            if (!sequence->isCurrent(ticket)) {
                loadEnded();
                return;
            }
            bool more = false;
            try {
                more = step(*read);
            } catch (const std::exception &e) {
                showLoadFailure(e);
                emit listLoaded(name, false);
                loadEnded();
                return;
            }
            if (more) {
                readNextPiece(target, sequence, name, step, ticket, read);
                return;
            }
            *target = std::move(*read);
            m_appliedLoads << name;
            loadEnded();
        });
    }
    // Runs `job` on a turn of the event loop of its own, after the jobs queued before it: the
    // lists a range loads are read one per turn, so input and painting go on between them.
    void onOwnTurn(std::function<void()> job);
    // One started load is over; after the last, the screen is rendered once.
    void loadEnded();
    void showLoadFailure(const std::exception &e);

    // Writes the file and tells the operator; a failed write goes to the alert dialog. A table
    // that fits in one slice is written before this returns.
    void runExport(report_views::ExportContent content, const QString &format);

    void resizeEvent(QResizeEvent *event) override;

    SessionValues m_session;
    QDate m_start;
    QDate m_end;

private:
    int m_pendingLoads = 0;
    QStringList m_appliedLoads;
    QList<std::function<void()>> m_turns;
    bool m_turnScheduled = false;
    void runNextTurn();
    QWidget *buildWide();
    QWidget *buildCompact();
    QTabBar *makeTabBar(QWidget *parent);
    void refreshChrome();

    QString m_title;
    QStringList m_tabs;
    int m_selectedTab = 0;
    bool m_wideShown = true;
    HistoryOpenoverlay m_downloadMenu;
    QPointer<OverlayLayer> m_sheet;

    QStackedWidget *m_pages = nullptr;
    QWidget *m_wide = nullptr;
    QWidget *m_compact = nullptr;
    QLabel *m_dateLine = nullptr;
    QWidget *m_dateChooser = nullptr;
    QPushButton *m_downloadButton = nullptr;
    QToolButton *m_compactDownload = nullptr;
    QToolButton *m_compactCalendar = nullptr;
    QTabBar *m_wideTabs = nullptr;
    QTabBar *m_compactTabs = nullptr;
    QVBoxLayout *m_wideBody = nullptr;
    QVBoxLayout *m_compactBody = nullptr;
    QPointer<QWidget> m_wideContent;
    QPointer<QWidget> m_compactContent;
    int m_wideContentTab = -1; // the tab m_wideContent shows
};
