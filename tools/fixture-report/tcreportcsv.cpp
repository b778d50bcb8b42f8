#include "tcreportcsv.h"
#include "tcreportescape.h"
#include "tcreporttables.h"
#include <QDir>
#include <QSaveFile>

namespace tnReportCsv {
namespace {
const char* const cExtension = ".csv";
const char* const cLineEnd = "\r\n";

QString record(const QStringList& cells)
{
    QStringList fields;
    for (const QString& cell : cells)
        fields << tnReportEscape::csvField(cell);
    return fields.join(',') + cLineEnd;
}

bool writeTable(const tcReportTable& table, const QDir& dir, QString* error)
{
    QString out = record(table.head);
    for (const QStringList& row : table.rows)
        out += record(row);
    if (!table.rows.isEmpty() && !table.total.isEmpty())
        out += record(table.total);
    QSaveFile file(dir.filePath(table.name + cExtension));
    const QByteArray bytes = out.toUtf8();
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    *error = "cannot write " + file.fileName() + ": " + file.errorString();
    return false;
}
} // namespace

bool write(const tcResultsReport& report, const QString& folder, QString* error)
{
    if (!QDir().mkpath(folder)) {
        *error = "cannot make the folder " + folder;
        return false;
    }
    const QDir dir(folder);
    QVector<tcReportTable> tables = tnReportTables::all(report);
    if (!report.serialRuns.isEmpty())
        tables << tnReportTables::history(report);
    for (const tcReportTable& table : qAsConst(tables)) {
        if (!writeTable(table, dir, error))
            return false;
    }
    return true;
}
} // namespace tnReportCsv
