#pragma once
#include "tcresultsreport.h"
#include <QString>
#include <QStringList>
#include <QVector>

// The report's tables as plain text cells, the same for the terminal, the
// page and the CSV export. Cells hold the stored text as it is: each
// writer escapes it for where it goes.
struct tcReportTable
{
    QString name;   // the CSV file's name and the page's anchor
    QString title;
    QStringList head;
    QVector<QStringList> rows;
    QStringList total;  // empty when a total means nothing
};

namespace tnReportTables {
QVector<tcReportTable> all(const tcResultsReport& report);
// The yield tables, by day, work order, station, part number and operator;
// all() has the operator's last, and only when runs name operators.
tcReportTable yields(const tcResultsReport& report, int grouping);
tcReportTable history(const tcResultsReport& report);
tcReportTable boardRuns(const tcResultsReport::tsBoardRuns& board);
// The anchor of a board's run list on the page.
QString boardAnchor(const QString& partNumber, qint64 serial);
QString percent(int part, int whole);
QString seconds(qint64 ms);
extern const char* const cTotal;
} // namespace tnReportTables
