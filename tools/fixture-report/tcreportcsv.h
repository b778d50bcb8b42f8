#pragma once
#include "tcreportheader.h"
#include "tcresultsreport.h"
#include <QString>

// Each of the report's tables as a CSV file in `folder` (made when
// missing), for a spreadsheet or a program: a header line, the rows, the
// total row. Figures are numbers (a share as 0.429, seconds as 41.235, a
// count and its maximum in two columns), written bare; texts are quoted
// when they must be and never start a formula. about.csv says what the
// tables are of: the source, the days, when made, the runs, the mode.
namespace tnReportCsv {
bool write(const tcResultsReport& report, const tcReportHeader& header, const QString& folder, QString* error);
} // namespace tnReportCsv
