#include "widgets/printDialogBackend.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <stdexcept>

bool PrintDialogBackend::print(const QString &jobName, const Render &render)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(jobName);
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    render(printer);
    if (printer.printerState() == QPrinter::Error)
        throw std::runtime_error("the printer reported an error");
    return true;
}
