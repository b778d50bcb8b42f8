#include "tcreportqueries.h"
#include "tcreportmode.h"

namespace tnReportQueries {
namespace {
// Each run's start and codes only for the page's run lists: two texts per
// run less to read otherwise.
const char* const cRuns =
    "SELECT substr(start_time, 1, 10), work_order, station, %1, part_number, serial_number, passed,"
    " main_board_serial, main_board_insertions, daughter_card_serial, daughter_card_insertions, %3%2"
    " FROM runs r WHERE 1 = 1%4 ORDER BY start_time, run_id";
// The station's name, or an empty text where the schema has none.
const char* const cStationName = "station_name";
const char* const cRunStationName = "r.station_name";
const char* const cNoStationName = "CAST('' AS TEXT)";
const char* const cRunListColumns = ", start_time, failure_codes";
// The operator, or an empty text where the schema has none.
const char* const cOperator = "operator_id";
const char* const cRunOperator = "r.operator_id";
const char* const cNoOperator = "CAST('' AS TEXT)";
const char* const cCodeRuns =
    "SELECT f.code, COUNT(DISTINCT f.run_id) FROM failures f JOIN runs r ON r.run_id = f.run_id WHERE r.passed = 0%1"
    " GROUP BY f.code";
const char* const cCodeTexts =
    "SELECT f.code, f.text, COUNT(*) FROM failures f JOIN runs r ON r.run_id = f.run_id WHERE r.passed = 0%1"
    " GROUP BY f.code, f.text";
const char* const cSectionTable = "section_times";
constexpr int cFirstSectionTableVersion = 2;
const char* const cSectionsFromSteps =
    "(SELECT run_id, section, SUM(duration_ms) AS duration_ms FROM steps GROUP BY run_id, section)";
// Unfiltered, each rank is read where it lies in the section index; a
// filter needs the run, so the join.
const char* const cSectionCounts = "SELECT section, COUNT(*) FROM %1 s GROUP BY section";
const char* const cSectionCountsFiltered =
    "SELECT s.section, COUNT(*) FROM %1 s JOIN runs r ON r.run_id = s.run_id WHERE 1 = 1%2 GROUP BY s.section";
const char* const cSectionRank = "SELECT duration_ms FROM %1 s WHERE section = ? ORDER BY duration_ms LIMIT 1 OFFSET ?";
const char* const cSectionRankFiltered =
    "SELECT s.duration_ms FROM %1 s JOIN runs r ON r.run_id = s.run_id WHERE s.section = ?%2"
    " ORDER BY s.duration_ms LIMIT 1 OFFSET ?";
const char* const cHistory =
    "SELECT start_time, station, %1, work_order, passed, failure_codes, part_number FROM runs"
    " r WHERE serial_number = ?%2%3 ORDER BY start_time, run_id";
const char* const cOfPart = " AND part_number = ?";
// Whether any run is of another mode than the one shown: when none is, the
// mode chooses nothing and the queries need not ask for it.
const char* const cOtherMode = "SELECT 1 FROM runs r WHERE %1 <> ? LIMIT 1";

bool hasStationName(int schemaVersion)
{
    return schemaVersion >= cFirstStationNameVersion;
}

const char* stationName(int schemaVersion)
{
    return hasStationName(schemaVersion) ? cStationName : cNoStationName;
}

bool hasOperator(int schemaVersion)
{
    return schemaVersion >= cFirstOperatorVersion;
}

const char* operatorId(int schemaVersion)
{
    return hasOperator(schemaVersion) ? cOperator : cNoOperator;
}

// The run's own columns the filter compares, as the filter names them.
QString runCondition(int schemaVersion, const tcReportFilter& filter)
{
    const tcReportFilter::tsColumns columns{"substr(r.start_time, 1, 10)",
                                            "r.station",
                                            hasStationName(schemaVersion) ? cRunStationName : cNoStationName,
                                            "r.work_order",
                                            "r.part_number",
                                            hasOperator(schemaVersion) ? cRunOperator : cNoOperator,
                                            tnReportMode::expression(schemaVersion, "r")};
    return filter.sqlCondition(columns);
}
} // namespace

QString runs(int schemaVersion, bool withRunLists, const tcReportFilter& modeOnly)
{
    return QString(cRuns).arg(stationName(schemaVersion), withRunLists ? cRunListColumns : "",
                              operatorId(schemaVersion), runCondition(schemaVersion, modeOnly));
}

QString otherMode(int schemaVersion)
{
    return QString(cOtherMode).arg(tnReportMode::expression(schemaVersion, "r"));
}

QString codeRuns(int schemaVersion, const tcReportFilter& filter)
{
    return QString(cCodeRuns).arg(runCondition(schemaVersion, filter));
}

QString codeTexts(int schemaVersion, const tcReportFilter& filter)
{
    return QString(cCodeTexts).arg(runCondition(schemaVersion, filter));
}

QString sectionTable(int schemaVersion)
{
    return schemaVersion >= cFirstSectionTableVersion ? cSectionTable : cSectionsFromSteps;
}

QString sectionCounts(int schemaVersion, const QString& table, const tcReportFilter& filter)
{
    if (!filter.any())
        return QString(cSectionCounts).arg(table);
    return QString(cSectionCountsFiltered).arg(table, runCondition(schemaVersion, filter));
}

QString sectionRank(int schemaVersion, const QString& table, const tcReportFilter& filter)
{
    if (!filter.any())
        return QString(cSectionRank).arg(table);
    return QString(cSectionRankFiltered).arg(table, runCondition(schemaVersion, filter));
}

QString history(int schemaVersion, bool withPart, const tcReportFilter& modeOnly)
{
    return QString(cHistory).arg(stationName(schemaVersion), withPart ? cOfPart : "",
                                 runCondition(schemaVersion, modeOnly));
}

QString condition(int schemaVersion, const tcReportFilter& filter)
{
    return runCondition(schemaVersion, filter);
}
} // namespace tnReportQueries
