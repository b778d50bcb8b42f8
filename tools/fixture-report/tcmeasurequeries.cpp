#include "tcmeasurequeries.h"
#include <QStringList>

namespace tnMeasureQueries {
namespace {
// The measurements are read once, in their own order, each joined to its
// run by the run's key: a CROSS JOIN keeps SQLite to that order, the
// server plans as it sees fit.
const char* const cFrom = " FROM measurements m CROSS JOIN runs r";
const char* const cJoin = "r.run_id = m.run_id";
const char* const cGroupKeys = "r.part_number, m.name, m.unit, m.low, m.high";
const char* const cFailed = "m.outcome = 'fail'";
const char* const cDays = "SELECT %1, substr(r.start_time, 1, 10), COUNT(*), SUM(m.value), MIN(m.value), MAX(m.value),"
                          " SUM(CASE WHEN %2 THEN 1 ELSE 0 END)%3 WHERE %4%5 GROUP BY %1, substr(r.start_time, 1, 10)";
// The groups as a table of bound values, typed so that the server knows
// them.
const char* const cGroupRow = "(CAST(? AS INTEGER), CAST(? AS TEXT), CAST(? AS TEXT), CAST(? AS TEXT),"
                              " CAST(? AS DOUBLE PRECISION), CAST(? AS DOUBLE PRECISION), CAST(? AS DOUBLE PRECISION),"
                              " CAST(? AS DOUBLE PRECISION), CAST(? AS DOUBLE PRECISION))";
// The distance from the first bin's start is never negative: truncation
// is the floor in SQLite, which has no FLOOR of its own.
const char* const cSqliteBin = "CAST((m.value - g.start) / g.width AS INTEGER)";
const char* const cPostgresBin = "CAST(FLOOR((m.value - g.start) / g.width) AS INTEGER)";
const char* const cBins =
    "WITH g (k, part, name, unit, low, high, start, width, mean) AS (VALUES %1)"
    " SELECT g.k, %2, COUNT(*), SUM((m.value - g.mean) * (m.value - g.mean))%3 CROSS JOIN g"
    " WHERE %4 AND g.part = r.part_number AND g.name = m.name AND g.unit = m.unit"
    " AND m.low IS NOT DISTINCT FROM g.low AND m.high IS NOT DISTINCT FROM g.high%5 GROUP BY g.k, %2";
const char* const cOutside =
    "SELECT part, name, unit, low, high, start_time, station, station_name, serial_number, value FROM ("
    "SELECT r.part_number AS part, m.name AS name, m.unit AS unit, m.low AS low, m.high AS high, r.start_time,"
    " r.station, r.station_name, r.serial_number, m.value AS value,"
    " ROW_NUMBER() OVER (PARTITION BY %1 ORDER BY r.start_time DESC, r.run_id) AS latest%2 WHERE %3 AND %4%5) f"
    " WHERE latest <= %6 ORDER BY latest";
} // namespace

QString days(const QString& condition)
{
    return QString(cDays).arg(cGroupKeys, cFailed, cFrom, cJoin, condition);
}

QString bins(const QString& condition, int groups, bool postgres)
{
    QStringList rows;
    for (int i = 0; i < groups; ++i)
        rows << cGroupRow;
    return QString(cBins).arg(rows.join(", "), postgres ? cPostgresBin : cSqliteBin, cFrom, cJoin, condition);
}

QString outside(const QString& condition, int limit)
{
    return QString(cOutside).arg(cGroupKeys, cFrom, cJoin, cFailed, condition, QString::number(limit));
}
} // namespace tnMeasureQueries
