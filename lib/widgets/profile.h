#pragma once

#include <QWidget>

class QLabel;

// The profile button's face: a beige circle with the user name's first letter upper-cased in
// gold ("U" for an empty name), then the user name ("User" for an empty name).
class UserProfileWidget : public QWidget
{
    Q_OBJECT
public:
    explicit UserProfileWidget(const QString &userName, QWidget *parent = nullptr);

    QString initial() const;
    QString shownName() const;

private:
    QLabel *m_circle;
    QLabel *m_name;
};
