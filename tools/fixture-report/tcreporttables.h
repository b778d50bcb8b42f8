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
    // The columns whose cells are numbers (or empty), written bare in CSV.
    QVector<int> numberColumns = {};
};

namespace tnReportTables {
// Shown: for a person (shares as "42.9%", "3 / 500"). Numbers: for a
// program, every figure a number of its own (a share as 0.429, seconds
// with their milliseconds, a count and its maximum in two columns).
enum teStyle { eShown, eNumbers };
QVector<tcReportTable> all(const tcResultsReport& report, teStyle style = eShown);
// The yield tables, by day, work order, station, part number and operator;
// all() has the operator's last, and only when runs name operators.
tcReportTable yields(const tcResultsReport& report, int grouping, teStyle style = eShown);
tcReportTable history(const tcResultsReport& report);
tcReportTable boardRuns(const tcResultsReport::tsBoardRuns& board);
// The anchor of a board's run list on the page.
QString boardAnchor(const QString& partNumber, qint64 serial);
QString percent(int part, int whole, teStyle style = eShown);
QString seconds(qint64 ms, teStyle style = eShown);
// A number as a program reads it back exactly ("0.4285714285714286").
QString number(double value);
extern const char* const cTotal;
} // namespace tnReportTables
