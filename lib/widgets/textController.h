#pragma once

#include <QObject>
#include <QString>

// Holds the text of a field or the value chosen in a toggle row; the screens own it and the
// controls read it on every redraw.
class TextController : public QObject
{
    Q_OBJECT
public:
    explicit TextController(const QString &text = QString(), QObject *parent = nullptr)
        : QObject(parent)
        , m_text(text)
    {
    }

    QString text() const { return m_text; }
    void setText(const QString &text)
    {
        if (text == m_text)
            return;
        m_text = text;
        emit textChanged(m_text);
    }
    void clear() { setText(QString()); }

signals:
    void textChanged(const QString &text);

private:
    QString m_text;
};
