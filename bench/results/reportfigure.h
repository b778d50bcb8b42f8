#pragma once
#include <QString>

// The whole report over `source` (a results file or "postgresql:..."),
// timed from opening the source to the last figure, as figure `key`
// against `floorS` seconds. False, with the reason as a detail, when the
// report fails or does not count `runs` runs.
namespace tnReportFigure {
bool measure(const char* key, const QString& source, int runs, double floorS);
} // namespace tnReportFigure
