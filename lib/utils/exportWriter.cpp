#include "utils/exportWriter.h"

#include "platform/durableFile.h"
#include "platform/filePermissions.h"
#include "platform/paths.h"

#include <QFileInfo>

namespace export_writer {

namespace {

    // The export folder, created with its parents when missing.
    QString exportDirectory()
    {
        const QString dir = Paths::exportDir();
        // Exports list the sales: the folder is the operators' alone (and the files in it, by the
        // process's umask), and never reached through a link.
        if (const auto refusal = file_permissions::makeOwnPrivateFolder(dir))
            throw Failure(QStringLiteral("cannot use the folder %1: %2 %3")
                              .arg(dir, refusal->path, refusal->reason));
        return dir;
    }

} // namespace

QList<QStringList> infoRows(const ExportDocument &document)
{
    return { { QStringLiteral("Counter Name"), document.counterName },
             { QStringLiteral("Username"), document.userName },
             { QStringLiteral("Report Generated on"), document.dateLine } };
}

bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

QString exportFilePath(const QString &fileTitle, const QString &extension)
{
    // The title names a file inside the export folder and nothing else.
    if (fileTitle.isEmpty() || fileTitle.contains(QLatin1Char('/'))
        || fileTitle.contains(QLatin1Char('\\')) || fileTitle == QLatin1String(".")
        || fileTitle == QLatin1String("..") || fileTitle.contains(QChar(0)))
        throw Failure(
            QStringLiteral("the file title \"%1\" is not a plain file name").arg(fileTitle));
    return exportDirectory() + QLatin1Char('/') + fileTitle + extension;
}

QString hiddenTemplate(const QString &path)
{
    return QFileInfo(path).path() + QStringLiteral("/.export-XXXXXX.part");
}

void moveHiddenIntoPlace(QTemporaryFile &hidden, const QString &path)
{
    hidden.close();
    // QTemporaryFile's close() keeps its handle open, and Windows moves no open file: a new name
    // lets it go. From here on the hidden file is ours to remove.
    const QString hiddenPath = hidden.fileName();
    hidden.setAutoRemove(false);
    hidden.setFileName(QString());
    QString error;
    if (!durable_file::moveIntoPlace(hiddenPath, path, &error)) {
        QFile::remove(hiddenPath);
        throw Failure(QStringLiteral("cannot write %1: %2").arg(path, error));
    }
}

void saveWhole(const QString &path, const QByteArray &bytes)
{
    QTemporaryFile file(hiddenTemplate(path));
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush())
        throw Failure(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    moveHiddenIntoPlace(file, path);
}

} // namespace export_writer
