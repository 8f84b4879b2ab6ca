#include "services/printBackend.h"

#include <QPdfWriter>
#include <stdexcept>

namespace {
PrintBackend *g_backend = nullptr;
}

PrintBackend &PrintBackend::current()
{
    if (!g_backend)
        throw std::runtime_error("no print backend installed");
    return *g_backend;
}

void PrintBackend::install(PrintBackend *backend)
{
    g_backend = backend;
}

PdfFilePrintBackend::PdfFilePrintBackend(QString path, bool printed)
    : m_path(std::move(path))
    , m_printed(printed)
{
}

bool PdfFilePrintBackend::print(const QString &jobName, const Render &render)
{
    ++m_jobs;
    if (!m_printed)
        return false;
    bool finished = false;
    {
        QPdfWriter writer(m_path);
        writer.setTitle(jobName);
        writer.setCreator(QStringLiteral("Ticket counter"));
        // One device unit = one point, the unit the ticket layout is written in.
        writer.setResolution(72);
        render(writer);
        finished = true;
    }
    return finished;
}
