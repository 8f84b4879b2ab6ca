/*
 * Shows an initial and a name side by side, both set once in the constructor. initial() and
 * shownName() read the labels back, so for an empty name they return the fallback texts and not
 * the name passed in.
 */
#include "widgets/profile.h"

#include "widgets/plainLabel.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>

UserProfileWidget::UserProfileWidget(const QString &userName, QWidget *parent)
    : QWidget(parent)
    , m_circle(plainLabel(QString(), this))
    , m_name(plainLabel(QString(), this))
{
    setObjectName(QStringLiteral("userProfileWidget"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);

    m_circle->setObjectName(QStringLiteral("profileInitial"));
    m_circle->setFixedSize(40, 40);
    m_circle->setAlignment(Qt::AlignCenter);
    m_circle->setFont(theme::font(18, QFont::Bold));
    theme::setRole(m_circle, "profileInitial");
    // "maria" gives "M", and "9a" gives "9", because toUpper() leaves a character without a
    // capital as it is.
    m_circle->setText(userName.isEmpty() ? QStringLiteral("U") : userName.left(1).toUpper());

    m_name->setObjectName(QStringLiteral("profileName"));
    m_name->setFont(theme::font(16, QFont::Bold));
    theme::setRole(m_name, "value");
    m_name->setText(userName.isEmpty() ? QStringLiteral("User") : userName);

    row->addWidget(m_circle);
    row->addWidget(m_name);
}

QString UserProfileWidget::initial() const
{
    return m_circle->text();
}

QString UserProfileWidget::shownName() const
{
    return m_name->text();
}
