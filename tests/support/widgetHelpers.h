#pragma once

// Driving widgets offscreen the way an operator would, and keeping screenshots of them.

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QTextDocument>
#include <QWidget>
#include <gtest/gtest.h>

// Lets pending events, deferred deletions included, run for `turns` turns of the event loop (work
// that each turn hands to the next needs as many turns as it has steps).
inline void settle(int turns = 1)
{
    for (int i = 0; i < turns; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QCoreApplication::processEvents();
}

template <typename T> inline QList<T *> visible(QWidget *root, const QString &name = QString())
{
    QList<T *> out;
    for (T *w : root->findChildren<T *>(name)) {
        if (w->isVisible())
            out << w;
    }
    return out;
}

// The first visible child of that type and name, or nullptr.
template <typename T> inline T *shown(QWidget *root, const QString &name = QString())
{
    return visible<T>(root, name).value(0);
}

// A press on the widget, at its centre unless `at` is given. The widget may be disabled: tests
// press disabled ones to see that nothing happens.
inline void click(QWidget *w, QPoint at = QPoint())
{
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
    QCoreApplication::processEvents();
}

// An operator's press on a control that must be there and enabled, at its centre; then
// settle(turns).
inline void clickEnabled(QWidget *w, int turns = 1)
{
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isEnabled());
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    settle(turns);
}

// Saves the widget as <build>/screenshots/<name>.png.
inline void saveShot(QWidget *w, const QString &name)
{
    QDir().mkpath(QStringLiteral(COUNTER_SCREENSHOT_DIR));
    const QString path = QStringLiteral(COUNTER_SCREENSHOT_DIR "/") + name + ".png";
    EXPECT_TRUE(w->grab().save(path)) << path.toStdString();
}

// What a label shows a reader: its text as it stands when the label takes it as plain text, else
// what is left of it once read as rich text (markup gone, entities read), as Qt draws it.
inline QString displayedText(const QLabel *label)
{
    const bool rich = label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    if (!rich)
        return label->text();
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
}

// The object names of the labels under `root` that would read markup in their text (any format
// but plain text), each once, sorted.
inline QStringList labelsReadingMarkup(const QWidget *root)
{
    QStringList names;
    for (const QLabel *label : root->findChildren<QLabel *>())
        if (label->textFormat() != Qt::PlainText)
            names << (label->objectName().isEmpty()
                          ? QStringLiteral("(unnamed: %1)").arg(label->text())
                          : label->objectName());
    names.removeDuplicates();
    names.sort();
    return names;
}
