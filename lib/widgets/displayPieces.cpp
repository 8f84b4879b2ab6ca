#include "widgets/displayPieces.h"

#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

DottedLine::DottedLine(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("dottedLine"));
    setFixedHeight(2);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DottedLine::paintEvent(QPaintEvent *)
{
    const int n = dotCount();
    if (n == 0)
        return;
    QPainter painter(this);
    // Evenly spread: the first square at the left edge, the last at the right edge.
    const double gap = n > 1 ? double(width() - 2) / (n - 1) : 0;
    for (int i = 0; i < n; ++i)
        painter.fillRect(QRectF(i * gap, 0, 2, 2), theme::secondaryGold());
}

namespace {
void fillTicketRow(QVBoxLayout *layout, const QString &label, const QString &value)
{
    layout->setContentsMargins(0, 0, 0, 12);
    layout->setSpacing(4);
    auto *l = new QLabel(label);
    l->setObjectName(QStringLiteral("rowLabel"));
    l->setFont(theme::font(12));
    l->setWordWrap(true);
    auto *v = new QLabel(value);
    v->setObjectName(QStringLiteral("rowValue"));
    v->setFont(theme::font(14, QFont::DemiBold));
    v->setStyleSheet(QStringLiteral("color: %1;").arg(theme::nearBlack().name()));
    v->setWordWrap(true);
    layout->addWidget(l);
    layout->addWidget(v);
}
} // namespace

TicketRow::TicketRow(const QString &label, const QString &value, QWidget *parent) : QWidget(parent)
{
    fillTicketRow(new QVBoxLayout(this), label, value);
}

TwoColumnRow::TwoColumnRow(const QString &label1, const QString &value1, const QString &label2,
                           const QString &value2, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 12);
    row->setSpacing(16);
    for (const auto &[label, value] : { std::pair { label1, value1 }, std::pair { label2, value2 } }) {
        auto *half = new QWidget(this);
        auto *column = new QVBoxLayout(half);
        fillTicketRow(column, label, value);
        column->setContentsMargins(0, 0, 0, 0);
        row->addWidget(half, 1);
    }
}

QLabel *pictureBanner(const QString &asset, int height)
{
    auto *label = new QLabel;
    label->setPixmap(QPixmap(QStringLiteral(":/lib/assets/") + asset));
    label->setScaledContents(true);
    label->setFixedHeight(height);
    label->setMinimumWidth(1);
    return label;
}
