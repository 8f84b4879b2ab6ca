#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>

class QPagedPaintDevice;

// The seam between a document and the print system. The document is not produced up front:
// `render` paints every page onto the device the print system hands over (a printer, or a PDF
// file), so one layout routine serves both. `render` throws when the layout fails. It runs on a
// worker thread while the window goes on: it touches no widget and not the store. A dialog the
// print system shows is shown on the window's thread.
class PrintBackend
{
public:
    using Render = std::function<void(QPagedPaintDevice &device)>;

    virtual ~PrintBackend() = default;
    // One print job. True when the document was printed; false when the operator cancelled.
    // Failures of the print system throw.
    virtual QCoro::Task<bool> print(QString jobName, Render render) = 0;

    // The backend in force (installed by start-up or a test); throws when none is installed.
    static PrintBackend &current();
    static void install(PrintBackend *backend);
};

// Writes each job to a PDF file and reports it printed, or reports every job cancelled
// without writing anything. For tests and headless runs.
class PdfFilePrintBackend : public PrintBackend
{
public:
    explicit PdfFilePrintBackend(QString path, bool printed = true);

    QCoro::Task<bool> print(QString jobName, Render render) override;

    int jobs() const { return m_jobs; }
    const QString &path() const { return m_path; }
    void setPrinted(bool printed) { m_printed = printed; }

private:
    QString m_path;
    bool m_printed;
    int m_jobs = 0;
};
