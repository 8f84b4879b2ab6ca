#pragma once

#include <QMainWindow>

// The application root: the frame in which the screens are shown.
class MyApp : public QMainWindow
{
    Q_OBJECT
public:
    explicit MyApp(QWidget *parent = nullptr);

    static QString productName() { return QStringLiteral("Ticket Counter"); }
};
