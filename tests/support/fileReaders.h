#pragma once

// Exported files read back by independent readers: Python's csv module, openpyxl, poppler.

#include "support/hostProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

// Runs a program of the host to its end and hands back its standard output (a failure is a test
// failure).
inline QString run(const QString &program, const QStringList &args)
{
    HostProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString()
                      << " failed: " << process.readAllStandardError().toStdString();
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Rows of a CSV file, as JSON arrays of texts. Debian's own interpreter: the first python3 on
// PATH may not see Debian's packages.
inline QJsonArray csvRows(const QString &path)
{
    return QJsonDocument::fromJson(
               run("/usr/bin/python3",
                   { "-c",
                     "import csv, json, sys\n"
                     "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                     "    print(json.dumps(list(csv.reader(f))))\n",
                     path })
                   .toUtf8())
        .array();
}

// Rows of the first sheet of an XLSX file, as JSON arrays of values (numbers stay numbers).
inline QJsonArray xlsxRows(const QString &path)
{
    return QJsonDocument::fromJson(
               run("/usr/bin/python3",
                   { "-c",
                     "import json, sys, openpyxl\n"
                     "ws = openpyxl.load_workbook(sys.argv[1])['Sheet1']\n"
                     "print(json.dumps([[c.value for c in r] for r in ws.iter_rows()]))\n",
                     path })
                   .toUtf8())
        .array();
}

// The text of a PDF file, laid out as on the page.
inline QString pdfText(const QString &path)
{
    return run("pdftotext", { "-layout", path, "-" });
}
