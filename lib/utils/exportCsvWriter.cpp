#include "utils/exportWriter.h"
#include "wire/wireJson.h"

#include <QFileInfo>

namespace export_writer {

namespace {

    // Appends `text` as UTF-8 to `out` as one CSV field: bare, or in double quotes (inner quotes
    // doubled) when it holds a comma, a double quote, a carriage return or a line feed. A text that
    // a spreadsheet would read as a formula (starting with =, +, - or @, or with a tab or a
    // carriage return, which spreadsheets skip before looking for one) gets a leading apostrophe,
    // so the spreadsheet shows it as the text it is; numbers are never written through here.
    void appendCsvField(QByteArray &out, QStringView text)
    {
        bool quote = false;
        bool ascii = true;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u == u',' || u == u'"' || u == u'\r' || u == u'\n')
                quote = true;
            else if (u >= 0x80)
                ascii = false;
        }
        if (quote)
            out += '"';
        if (!text.isEmpty()) {
            const char16_t first = text.front().unicode();
            if (first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t'
                || first == u'\r')
                out += '\'';
        }
        if (ascii && !quote) {
            const qsizetype at = out.size();
            out.resize(at + text.size());
            char *dst = out.data() + at;
            for (const QChar c : text)
                *dst++ = char(c.unicode());
        } else if (!quote) {
            out += text.toUtf8();
        } else {
            for (qsizetype from = 0;;) {
                const qsizetype q = text.indexOf(QLatin1Char('"'), from);
                const QStringView piece = text.mid(from, q < 0 ? text.size() - from : q + 1 - from);
                out += piece.toUtf8();
                if (q < 0)
                    break;
                out += '"'; // the inner quote doubled
                from = q + 1;
            }
            out += '"';
        }
    }

    // One CSV value: a text as a field, a number in its plain form.
    void appendCsvValue(QByteArray &out, const QVariant &value)
    {
        switch (value.typeId()) {
        case QMetaType::QString:
            appendCsvField(out, *static_cast<const QString *>(value.constData()));
            return;
        case QMetaType::Double:
        case QMetaType::Float: {
            // Straight from the wire's real form, without a QString on the way.
            const std::string text = wire::realText(value.toDouble());
            out.append(text.data(), qsizetype(text.size()));
            return;
        }
        default:
            if (isNumber(value))
                out += value.toString().toLatin1();
            else
                appendCsvField(out, ExportCsvUtil::valueText(value));
        }
    }

    template <typename Fields, typename Append>
    void appendCsvLine(QByteArray &out, const Fields &fields, Append &&append)
    {
        bool first = true;
        for (const auto &field : fields) {
            if (!first)
                out += ',';
            first = false;
            append(out, field);
        }
    }

    // The information block, the empty line and the header line, without a line end after it.
    void appendCsvHead(QByteArray &out, const ExportDocument &document)
    {
        auto text = [](QByteArray &o, const QString &t) { appendCsvField(o, t); };
        for (const QStringList &line : infoRows(document)) {
            appendCsvLine(out, line, text);
            out += "\r\n";
        }
        out += "\r\n"; // the empty line
        appendCsvLine(out, document.headers, text);
    }

    class CsvWriter final : public ExportJob::Writer
    {
    public:
        explicit CsvWriter(ExportDocument document)
            : m_path(exportFilePath(document.fileTitle, QStringLiteral(".csv")))
            , m_file(hiddenTemplate(m_path))
            , m_rows(std::move(document.rows))
        {
            if (!m_file.open())
                throw Failure(QStringLiteral("cannot open a file in %1: %2")
                                  .arg(QFileInfo(m_path).path(), m_file.errorString()));
            m_buffer.reserve(kFlushAt + 4096);
            appendCsvHead(m_buffer, document);
        }

        bool step(std::chrono::milliseconds budget) override
        {
            const bool done = m_rows.isStreamed()
                ? writeStreamedFor(budget)
                : writeRowsFor(m_next, m_rows.size(), budget, [this](qsizetype i) {
                      m_rows.read(i, m_cells);
                      writeLine();
                  });
            flush();
            return done;
        }

        QString finish() override
        {
            flush();
            if (!m_file.flush())
                throw Failure(
                    QStringLiteral("cannot write %1: %2").arg(m_path, m_file.errorString()));
            moveHiddenIntoPlace(m_file, m_path);
            return m_path;
        }

    private:
        static constexpr qsizetype kFlushAt = 1 << 20;

        void writeLine()
        {
            m_buffer += "\r\n";
            appendCsvLine(m_buffer, m_cells, appendCsvValue);
            if (m_buffer.size() >= kFlushAt)
                flush();
        }

        // Rows of unknown number: read until the source says there are no more, or `budget` has
        // passed.
        bool writeStreamedFor(std::chrono::milliseconds budget)
        {
            if (m_streamEnded)
                return true;
            const Clock::time_point until = Clock::now() + budget;
            do {
                for (qsizetype i = 0; i < kRowsPerLook; ++i) {
                    if (!m_rows.readNext(m_cells)) {
                        m_streamEnded = true;
                        return true;
                    }
                    writeLine();
                }
            } while (Clock::now() < until);
            return false;
        }

        void flush()
        {
            if (m_buffer.isEmpty())
                return;
            if (m_file.write(m_buffer) != m_buffer.size())
                throw Failure(
                    QStringLiteral("cannot write %1: %2").arg(m_path, m_file.errorString()));
            m_buffer.clear(); // keeps its capacity
        }

        QString m_path;
        QTemporaryFile m_file;
        ExportRows m_rows;
        QByteArray m_buffer;
        QVariantList m_cells;
        qsizetype m_next = 0;
        bool m_streamEnded = false;
    };

} // namespace

std::unique_ptr<ExportJob::Writer> csvWriter(ExportDocument document)
{
    return std::make_unique<CsvWriter>(std::move(document));
}

} // namespace export_writer
