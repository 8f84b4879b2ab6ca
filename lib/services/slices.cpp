#include "services/slices.h"

#include <QTimer>

namespace slices {

void Turn::await_suspend(std::coroutine_handle<> next) const
{
    // A zero timer runs once the events already waiting (input, paints) have been handled.
    auto *timer = new QTimer;
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, [timer, next] {
        timer->deleteLater();
        next.resume();
    });
    timer->start(0);
}

} // namespace slices
