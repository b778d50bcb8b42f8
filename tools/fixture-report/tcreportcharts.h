#pragma once
#include "tcresultsreport.h"
#include <QString>
#include <QVector>

// The page's charts as inline SVG with axes, ticks and labels that never
// overlap: a label's width is taken generously from its length, and labels
// are thinned, or turned upright and thinned, until each has its room.
namespace tnReportCharts {
QString yieldTrend(const QVector<tcResultsReport::tsYield>& days);
QString pareto(const QVector<tcResultsReport::tsCode>& codes);
QString sectionTimes(const QVector<tcResultsReport::tsSection>& sections);
QString wear(const QVector<tcResultsReport::tsWear>& boards);
} // namespace tnReportCharts
