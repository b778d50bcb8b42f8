#pragma once
#include "tcresultsreport.h"
#include <QString>

// Each of the report's tables as a CSV file in `folder` (made when
// missing), for a spreadsheet: a header line, the rows, the total row.
namespace tnReportCsv {
bool write(const tcResultsReport& report, const QString& folder, QString* error);
} // namespace tnReportCsv
