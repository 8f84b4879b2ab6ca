#pragma once

// The gate's window: one input field that a barcode scanner types into (a QR text and Enter), and
// a large panel that shows the answer for a few seconds: green with the visitor category and the
// monument, or red with the reason. The rules are GateCheckin's, as in ticket-verify --checkin.

#include "gateCheckin.h"

#include <QMap>
#include <QWidget>
#include <chrono>
#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QTimer;

namespace gate {
class SiteAdmissions;
}

class GateWindow : public QWidget
{
    Q_OBJECT
public:
    enum class Panel { Waiting, Admitted, Refused };

    // `now` gives the admission time (yyyy-MM-dd HH:mm:ss.zzz); by default the local clock.
    explicit GateWindow(const gate::GateCheckin &checkin, QString gateName,
                        QWidget *parent = nullptr);

    // How long an answer stays before the window waits for the next ticket again.
    void setPanelDuration(std::chrono::milliseconds duration);
    void setClock(std::function<std::string()> now) { m_now = std::move(now); }
    // The names shown for monument codes (the settings' [monuments]); a code without one is shown
    // as "Monument CODE".
    void setMonumentNames(QMap<qint64, QString> names) { m_names = std::move(names); }
    // Gates of a site: the window shows whether the server answers and how many admissions wait
    // to be sent, and tries the server again and sends them between scans. Must outlive this.
    void setSite(gate::SiteAdmissions *site);
    QString statusText() const;

    Panel panel() const { return m_panel; }
    QString panelTitle() const;
    QString panelText() const;
    QLineEdit *input() const { return m_input; }
    QWidget *panelWidget() const;

    // The panel's texts for an answer: the title ("ADMITTED" / "NOT ADMITTED") and the lines
    // under it.
    static QString titleFor(const gate::GateAnswer &answer);
    static QString textFor(const gate::GateAnswer &answer, const QMap<qint64, QString> &names = {});

private:
    void scanned();
    void showStatus();
    void showPanel(Panel panel, const QString &title, const QString &text);
    void showWaiting();

    const gate::GateCheckin &m_checkin;
    QString m_gateName;
    std::function<std::string()> m_now;
    Panel m_panel = Panel::Waiting;
    QWidget *m_panelWidget = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_text = nullptr;
    QLabel *m_footer = nullptr;
    QLabel *m_status = nullptr;
    QTimer *m_resume = nullptr;
    gate::SiteAdmissions *m_site = nullptr;
    QMap<qint64, QString> m_names;
    QLineEdit *m_input = nullptr;
    QTimer *m_back = nullptr;
};
