#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QStackedLayout;
class QTimer;

// The bottom bar of every screen after sign-in: version, the time left on the operator's access
// token (counted down every second), the counter name and today's ticket count (read once).
class CustomFooter : public QWidget
{
    Q_OBJECT
public:
    static constexpr int narrowWidth = 800;
    static constexpr int smallVersionWidth = 600;
    static QString version() { return QStringLiteral("v0.1.10"); }

    CustomFooter(const QString &userName, const QString &counterName, QWidget *parent = nullptr);

    QString countdownText() const { return m_countdown; }
    bool isExpired() const { return m_expired; }
    int ticketCount() const { return m_ticketCount; }
    bool isWideLayout() const;
    QTimer *timer() const { return m_timer; }
    // The version label in use ("Ticketing system: v0.1.10" wide, "v0.1.10" narrow).
    QLabel *versionLabel() const;

    // One step of the countdown: reads the token and sets the countdown text.
    void _decodeToken();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();

    QString m_userName;
    QString m_counterName;
    QString m_countdown;
    bool m_expired = false;
    int m_ticketCount = 0;
    QTimer *m_timer;

    QStackedLayout *m_pages = nullptr;
    QWidget *m_wide = nullptr;
    QWidget *m_narrow = nullptr;
    QLabel *m_wideVersion = nullptr;
    QLabel *m_narrowVersion = nullptr;
    QList<QLabel *> m_wideBlocks;
    QList<QLabel *> m_narrowBlocks;
};
