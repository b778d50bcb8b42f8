/*
 * Writes each report table as a UTF-8 CSV file named after the table. record leaves number columns
 * bare and passes every other cell through visible and csvField. write gathers the general tables
 * in numbers style, both measurement tables, an about table built from the header, and the serial
 * history only when there are serial runs. Each file goes through QSaveFile, so a failed write
 * does not replace an existing file. The first table that fails stops the run, and its message is
 * left in error.
 */
#include "tcreportcsv.h"
#include "tcmeasuretables.h"
#include "tcreportescape.h"
#include "tcreporttables.h"
#include <QDir>
#include <QSaveFile>

namespace tnReportCsv {
namespace {
const char* const cExtension = ".csv";
const char* const cLineEnd = "\r\n";

const char* const cAbout = "about";
const char* const cModeNotKept = "not kept";

// A number column's cell is the report's own text of a number (or empty):
// bare, its minus a minus. Every other cell may hold outside text: its
// control characters in their visible form, as the other outputs show it.
QString record(const QStringList& cells, const QVector<int>& numberColumns = {})
{
    QStringList fields;
    for (int i = 0; i < cells.size(); ++i)
        fields << (numberColumns.contains(i) ? cells[i]
                                             : tnReportEscape::csvField(tnReportEscape::visible(cells[i])));
    return fields.join(',') + cLineEnd;
}

tcReportTable about(const tcResultsReport& report, const tcReportHeader& header)
{
    tcReportTable table{cAbout, cAbout, {"item", "value"}, {}, {}, {}};
    table.rows << QStringList{"source", header.source} << QStringList{"days", header.range}
               << QStringList{"made", header.made} << QStringList{"runs", QString::number(report.totalRuns)}
               << QStringList{"mode", header.modeKept ? header.mode : QString(cModeNotKept)};
    return table;
}

bool writeTable(const tcReportTable& table, const QDir& dir, QString* error)
{
    QString out = record(table.head);
    for (const QStringList& row : table.rows)
        out += record(row, table.numberColumns);
    // The total row is written only under actual rows and only when the table has one.
    if (!table.rows.isEmpty() && !table.total.isEmpty())
        out += record(table.total, table.numberColumns);
    QSaveFile file(dir.filePath(table.name + cExtension));
    const QByteArray bytes = out.toUtf8();
    // A short write counts as a failure, and only commit puts the file in place.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    *error = "cannot write " + file.fileName() + ": " + file.errorString();
    return false;
}
} // namespace

bool write(const tcResultsReport& report, const tcReportHeader& header, const QString& folder, QString* error)
{
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) {
        *error = "cannot make the folder " + folder;
        return false;
    }
    const QDir dir(folder);
    QVector<tcReportTable> tables = tnReportTables::all(report, tnReportTables::eNumbers);
    tables << tnMeasureTables::summary(report.measures, tnReportTables::eNumbers)
           << tnMeasureTables::outside(report.measures, tnReportTables::eNumbers) << about(report, header);
    if (!report.serialRuns.isEmpty())
        tables << tnReportTables::history(report);
    for (const tcReportTable& table : qAsConst(tables)) {
        if (!writeTable(table, dir, error))
            return false;
    }
    return true;
}
} // namespace tnReportCsv
