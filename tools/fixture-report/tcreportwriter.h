#pragma once
#include "tcreportheader.h"
#include "tcresultsreport.h"
#include <QString>

// The report as a terminal table, or as one self-contained HTML page whose
// charts are inline SVG (no scripts, nothing fetched). Outside text is
// shown in its visible form in both.
namespace tnReportWriter {
QString text(const tcResultsReport& report, const tcReportHeader& header = tcReportHeader());
QString html(const tcResultsReport& report, const tcReportHeader& header);
QString html(const tcResultsReport& report, const QString& source);
// The board's runs for --serial, or the line that says it has none, under
// the header that names the board, the source and when it was made.
QString history(const tcResultsReport& report, qint64 serial, const QString& partNumber,
                const tcReportHeader& header = tcReportHeader());
} // namespace tnReportWriter
