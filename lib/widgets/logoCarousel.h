#pragma once

#include <QPixmap>
#include <QWidget>

class QTimer;
class QVariantAnimation;

// Pictures that follow each other by themselves: every 5 s the next slides in over 800 ms,
// and after the last comes the first again.
class LogoCarousel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int periodMs = 5000;
    static constexpr int transitionMs = 800;

    explicit LogoCarousel(const QStringList &pictures, QWidget *parent = nullptr);

    int currentIndex() const { return m_index; }
    int count() const { return int(m_pictures.size()); }
    QTimer *timer() const { return m_timer; }
    QVariantAnimation *transition() const { return m_transition; }

public slots:
    void advance();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void drawPicture(QPainter &painter, int index, double shift);

    QList<QPixmap> m_pictures;
    int m_index = 0;
    int m_previous = -1;
    double m_progress = 1.0;
    QTimer *m_timer;
    QVariantAnimation *m_transition;
};
