#pragma once

// The gate's window: one input field that a barcode scanner types into (a QR text and Enter), and
// a large panel that shows the answer for a few seconds: green with the visitor category and the
// monument, or red with the reason. The rules are GateCheckin's, as in ticket-verify --checkin.

#include "gateCheckin.h"

#include <QWidget>
#include <chrono>
#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QTimer;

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

    Panel panel() const { return m_panel; }
    QString panelTitle() const;
    QString panelText() const;
    QLineEdit *input() const { return m_input; }
    QWidget *panelWidget() const;

    // The panel's texts for an answer: the title ("ADMITTED" / "NOT ADMITTED") and the lines
    // under it.
    static QString titleFor(const gate::GateAnswer &answer);
    static QString textFor(const gate::GateAnswer &answer);

private:
    void scanned();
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
    QLineEdit *m_input = nullptr;
    QTimer *m_back = nullptr;
};
