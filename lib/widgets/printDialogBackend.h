#pragma once

#include "services/printBackend.h"

class QWidget;

// The system print dialog: the operator picks the printer; the document is painted onto it on a
// worker thread once the dialog is accepted.
class PrintDialogBackend : public PrintBackend
{
public:
    QCoro::Task<bool> print(QString jobName, Render render) override;
};
