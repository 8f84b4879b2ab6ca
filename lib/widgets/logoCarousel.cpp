/*
 * Draws one picture at rest, or two sliding side by side. Each timer tick calls advance(), which
 * moves the index and restarts the animation; the animation's values drive m_progress from 0 to 1,
 * and every change schedules a repaint that reads the indices and the progress.
 */
#include "widgets/logoCarousel.h"

#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

LogoCarousel::LogoCarousel(const QStringList &pictures, QWidget *parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
    , m_transition(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("logoCarousel"));
    for (const QString &path : pictures)
        m_pictures << QPixmap(path);
    m_timer->setInterval(periodMs);
    connect(m_timer, &QTimer::timeout, this, &LogoCarousel::advance);
    m_transition->setDuration(transitionMs);
    m_transition->setStartValue(0.0);
    m_transition->setEndValue(1.0);
    m_transition->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_transition, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toDouble();
        update();
    });
    // With fewer than two pictures there is nothing to slide to.
    if (m_pictures.size() > 1)
        m_timer->start();
}

void LogoCarousel::advance()
{
    if (m_pictures.isEmpty())
        return;
    m_previous = m_index;
    // With three pictures, index 2 goes to (2 + 1) % 3 = 0.
    m_index = (m_index + 1) % int(m_pictures.size());
    m_progress = 0.0;
    m_transition->stop();
    m_transition->start();
    update();
}

void LogoCarousel::drawPicture(QPainter &painter, int index, double shift)
{
    // A picture that failed to load keeps its turn but draws nothing.
    if (index < 0 || index >= m_pictures.size() || m_pictures[index].isNull())
        return;
    // Each picture takes 90 % of the width, scaled to fit the height.
    const QSizeF box(width() * 0.9, height());
    const QSizeF size = QSizeF(m_pictures[index].size()).scaled(box, Qt::KeepAspectRatio);
    // In a 1000x200 widget a 300x100 picture becomes 600x200, with its left edge at 200 before the
    // shift.
    const QPointF topLeft((width() - size.width()) / 2 + shift, (height() - size.height()) / 2);
    painter.drawPixmap(QRectF(topLeft, size), m_pictures[index], QRectF(m_pictures[index].rect()));
}

void LogoCarousel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_progress < 1.0 && m_previous >= 0) {
        drawPicture(painter, m_previous, -m_progress * width());
        // At width 1000 and progress 0.25 the old picture is shifted by -250 and the new one by
        // 750, one width apart.
        drawPicture(painter, m_index, (1.0 - m_progress) * width());
    } else {
        drawPicture(painter, m_index, 0);
    }
}
