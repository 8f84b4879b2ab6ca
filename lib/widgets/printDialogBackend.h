#pragma once

#include "services/printBackend.h"

class QWidget;

// The system print dialog: the operator picks the printer; the document is painted onto it
// once the dialog is accepted.
class PrintDialogBackend : public PrintBackend
{
public:
    bool print(const QString &jobName, const Render &render) override;
};
