#pragma once
#include "tcmeasurestats.h"
#include <QString>

// A measurement's charts as inline SVG of a fixed size, whatever the number
// of runs: its histogram with the limit lines, and its trend (each day's,
// or stretch of days', range and mean) with the limits drawn across.
namespace tnMeasureCharts {
QString histogram(const tcMeasureStats::tsRow& row, const QString& id);
QString trend(const tcMeasureStats::tsRow& row, const QString& id);
} // namespace tnMeasureCharts
