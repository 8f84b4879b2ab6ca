#pragma once

// How the program starts work it does not wait for.
//  - A screen that needs the result: QCoro::connect(task, this, continuation). The continuation
//    runs only while the screen lives; the task itself runs to its end either way.
//  - A flow of several steps on one screen (print, then confirm, then ask why): a coroutine of
//    the screen that checks a QPointer to itself after each co_await, started with runDetached.
//  - Anything else nobody waits for: runDetached, so that a dropped task is seen as one.

#include <QCoroTask>
#include <QDebug>
#include <exception>

// Lets `task` run to its end on its own. A failure that escapes it is said on stderr; the
// coroutines started this way catch and log their own failures, so none is expected.
template <typename T> void runDetached(QCoro::Task<T> &&task)
{
    task.then([](auto &&...) {},
              [](const std::exception &e) {
                  qWarning().noquote() << "a task nobody waits for failed:" << e.what();
              });
}
