#pragma once

// Driving widgets offscreen the way an operator would, and keeping screenshots of them.

#include <QCoreApplication>
#include <QDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

// Lets pending events, deferred deletions included, run.
inline void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

template<typename T>
inline QList<T *> visible(QWidget *root, const QString &name = QString())
{
    QList<T *> out;
    for (T *w : root->findChildren<T *>(name)) {
        if (w->isVisible())
            out << w;
    }
    return out;
}

inline void click(QWidget *w, QPoint at = QPoint())
{
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
    QCoreApplication::processEvents();
}

// Saves the widget as <build>/screenshots/<name>.png.
inline void saveShot(QWidget *w, const QString &name)
{
    QDir().mkpath(QStringLiteral(COUNTER_SCREENSHOT_DIR));
    const QString path = QStringLiteral(COUNTER_SCREENSHOT_DIR "/") + name + ".png";
    EXPECT_TRUE(w->grab().save(path)) << path.toStdString();
}

