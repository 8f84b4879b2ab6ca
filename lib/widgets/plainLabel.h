#pragma once

#include <QLabel>

// The counter makes its labels here, and a label shows its text exactly as it stands. Texts come
// from outside (the service's messages, names and reasons in the store, what an operator typed),
// and Qt's automatic format would read markup in them: "<user>" would vanish, "<img>" would draw a
// picture, "<a>" would make a link. The few labels that show markup of their own (the footer's
// blocks, the visitor count) are made with Qt::RichText on purpose and escape what they put in.
inline QLabel *plainLabel(const QString &text = QString(), QWidget *parent = nullptr)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

// A button, toggle, tab or menu entry reads "&" as the mark of its shortcut key: "Tomb & Gardens"
// would show as "Tomb _Gardens". A text from outside goes through here before it is put on one, so
// that every "&" shows as it stands.
inline QString plainButtonText(const QString &text)
{
    QString doubled = text;
    return doubled.replace(QLatin1Char('&'), QStringLiteral("&&"));
}
