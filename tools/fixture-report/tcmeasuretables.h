#pragma once
#include "tcmeasurestats.h"
#include "tcreporttables.h"

// The measurements section as tables: one row per part number and
// measurement, and the runs outside limits (the latest of each, with how
// many more there were).
namespace tnMeasureTables {
tcReportTable summary(const tcMeasureStats& stats, tnReportTables::teStyle style);
tcReportTable outside(const tcMeasureStats& stats, tnReportTables::teStyle style);
// One measurement's runs outside limits, for its place on the page.
tcReportTable outside(const tcMeasureStats::tsRow& row, tnReportTables::teStyle style);
// "80-004410 VDD_3V3 (V, limits 3.135 .. 3.465)"
QString title(const tcMeasureStats::tsRow& row);
// A valid, unique fragment for the row on the page.
QString anchor(const tcMeasureStats::tsRow& row);
// A value as shown: six significant digits.
QString shown(double value);
QString bound(const std::optional<double>& value, tnReportTables::teStyle style);
} // namespace tnMeasureTables
