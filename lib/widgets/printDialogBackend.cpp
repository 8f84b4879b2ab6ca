#include "widgets/printDialogBackend.h"

#include "services/worker.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <memory>
#include <stdexcept>

QCoro::Task<bool> PrintDialogBackend::print(QString jobName, Render render)
{
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(jobName);
    {
        QPrintDialog dialog(printer.get(), QApplication::activeWindow());
        if (dialog.exec() != QDialog::Accepted)
            co_return false;
    }
    // Painting onto a printer is allowed off the window's thread; the printer is used by the
    // worker alone until it has finished.
    QCoro::Task<bool> painting = worker::run([printer, render] {
        render(*printer);
        return printer->printerState() != QPrinter::Error;
    });
    if (!co_await std::move(painting))
        throw std::runtime_error("the printer reported an error");
    co_return true;
}
