#pragma once
#include "tcresultsreport.h"
#include <QString>

// The report as a terminal table, or as one self-contained HTML page whose
// charts are inline SVG (no scripts, nothing fetched).
namespace tnReportWriter {
QString text(const tcResultsReport& report);
QString html(const tcResultsReport& report, const QString& source);
} // namespace tnReportWriter
