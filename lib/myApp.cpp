#include "myApp.h"

#include <QLabel>

MyApp::MyApp(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(productName());
    setObjectName(QStringLiteral("MyApp"));
    resize(1280, 800);
    auto *placeholder = new QLabel(productName(), this);
    placeholder->setAlignment(Qt::AlignCenter);
    setCentralWidget(placeholder);
}
