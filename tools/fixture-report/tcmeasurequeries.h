#pragma once
#include <QString>

// The statements of the report's measurements section, each one pass over
// the chosen runs' measurements. A measurement is grouped by the part
// number of its run and its name, unit and limits: a change of limits
// starts a row of its own.
// Limits are NULL where there is none; a group's bounds are compared
// NULL-safe. `condition` is the filter's " AND ..." over the runs (r).
namespace tnMeasureQueries {
// The schema version that has the measurements table.
constexpr int cFirstVersion = 5;

// Per group and day of the run: count, sum, min, max, fails; the columns
// in the order of teDayColumn.
enum teDayColumn { ePart, eName, eUnit, eLow, eHigh, eDay, eCount, eSum, eMin, eMax, eFails };
QString days(const QString& condition);
// Every group's values per histogram bin: bound first, per group (as many
// as `groups`), its number, part, name, unit, low, high, first bin's
// start, bins' width and mean; then the filter's values. Columns: group,
// bin, count, the sum of the squared distances from the group's mean.
// `postgres` picks the server's way to floor.
enum teBinColumn { eBinGroup, eBin, eBinCount, eBinSquares };
QString bins(const QString& condition, int groups, bool postgres);
// Each group's runs whose value failed, the latest `limit` of each,
// latest first (bound: the filter's values).
enum teOutsideColumn {
    eOutPart, eOutName, eOutUnit, eOutLow, eOutHigh, eOutStart, eOutStation, eOutStationName, eOutSerial, eOutValue
};
QString outside(const QString& condition, int limit);
} // namespace tnMeasureQueries
