#pragma once

#include <QMainWindow>

class Navigator;

// The application root: the frame in which the screens are shown, one over the other.
class MyApp : public QMainWindow
{
    Q_OBJECT
public:
    // `firstScreen` is shown first; without one, the sign-in screen registered under "/Login".
    explicit MyApp(QWidget *firstScreen = nullptr, QWidget *parent = nullptr);

    Navigator *navigator() const { return m_navigator; }

    // Opens the window on its screen: maximised over the screen's available area (a counter PC
    // runs this program alone), and, for when it is restored, at most 1280 x 800 within that area
    // with room for a title bar.
    void showOnScreen();
    // The restored size for a screen's available area.
    static QSize restoredSize(const QSize &available);

    static QString productName() { return QStringLiteral("Ticket Counter"); }

private:
    Navigator *m_navigator;
};
