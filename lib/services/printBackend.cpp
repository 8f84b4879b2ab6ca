/*
 * Keeps the process-wide print backend and provides one that paints jobs into a PDF file. install
 * stores a bare pointer without taking ownership, so the backend must outlive its use; current
 * throws while none is set.
 */
#include "services/printBackend.h"

#include "services/worker.h"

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

QCoro::Task<bool> PdfFilePrintBackend::print(QString jobName, Render render)
{
    // Counted before the cancel check, so cancelled jobs are included.
    ++m_jobs;
    if (!m_printed)
        co_return false;
    // The worker gets copies, so it does not read this object from another thread.
    const QString path = m_path;
    QCoro::Task<bool> writing = worker::run([path, jobName, render] {
        QPdfWriter writer(path);
        writer.setTitle(jobName);
        writer.setCreator(QStringLiteral("Ticket counter"));
        // One device unit = one point, the unit the ticket layout is written in.
        writer.setResolution(72);
        render(writer);
        return true;
    });
    co_return co_await std::move(writing);
}
