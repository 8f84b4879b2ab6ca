#pragma once

// What the three report file writers (CSV, XLSX, PDF) share: the interface ExportJob drives, the
// file's place in the export folder, the hidden file it is written under until it is complete,
// and the rows written a slice at a time.

#include "utils/export_csv.h"

#include <QTemporaryFile>
#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>

class ExportJob::Writer
{
public:
    virtual ~Writer() = default;
    // Writes rows for about `budget`; true once every row is written.
    virtual bool step(std::chrono::milliseconds budget) = 0;
    // Completes the file under its final name and returns its path.
    virtual QString finish() = 0;
    // Whether finish() takes long enough to be worth a worker thread.
    virtual bool longFinish() const { return false; }
};

namespace export_writer {

// A writer's own failure; ExportJob puts the format's prefix before its text.
class Failure : public std::runtime_error
{
public:
    explicit Failure(const QString &text)
        : std::runtime_error(text.toStdString())
    {
    }
};

std::unique_ptr<ExportJob::Writer> csvWriter(ExportDocument document);
std::unique_ptr<ExportJob::Writer> excelWriter(ExportDocument document);
std::unique_ptr<ExportJob::Writer> pdfWriter(ExportDocument document);

// The information block above the table: label and value, one pair per line.
QList<QStringList> infoRows(const ExportDocument &document);
// An integer or a real (written as a number, not as a text).
bool isNumber(const QVariant &value);

// `fileTitle` plus `extension` in the export folder (created when missing); refuses a title
// that is not a plain file name.
QString exportFilePath(const QString &fileTitle, const QString &extension);
// The name pattern of the hidden file beside `path`, private from its first byte, that becomes
// the export once it is complete and on the disk; until then the file of that name, if any,
// stays as it was, also through a power cut.
QString hiddenTemplate(const QString &path);
void moveHiddenIntoPlace(QTemporaryFile &hidden, const QString &path);
// Writes a file in full through a hidden file beside it, renamed into place once complete.
void saveWhole(const QString &path, const QByteArray &bytes);

using Clock = std::chrono::steady_clock;
// Rows are written in runs of this many between looks at the clock.
inline constexpr qsizetype kRowsPerLook = 256;

// Runs `writeRow(i)` for the rows from `next` on until all are written or `budget` has passed;
// true once all are written.
template <typename WriteRow>
bool writeRowsFor(qsizetype &next, qsizetype count, std::chrono::milliseconds budget,
                  WriteRow &&writeRow)
{
    const Clock::time_point until = Clock::now() + budget;
    while (next < count) {
        const qsizetype sliceEnd = std::min(count, next + kRowsPerLook);
        for (; next < sliceEnd; ++next)
            writeRow(next);
        if (Clock::now() >= until)
            break;
    }
    return next >= count;
}

} // namespace export_writer
