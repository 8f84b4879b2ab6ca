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

    static QString productName() { return QStringLiteral("Ticket Counter"); }

private:
    Navigator *m_navigator;
};
