#include "tcresultsreport.h"
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {
// The grouping expressions are ours, never outside text.
const char* const cDayKey = "substr(start_time, 1, 10)";
const char* const cWorkOrderKey = "work_order";
const char* const cStationKey = "station";
const char* const cPartNumberKey = "part_number";

const char* const cYields =
    "WITH r AS (SELECT %1 AS k, passed,"
    " ROW_NUMBER() OVER (PARTITION BY %1, serial_number ORDER BY start_time, run_id) AS first_rank,"
    " ROW_NUMBER() OVER (PARTITION BY %1, serial_number ORDER BY start_time DESC, run_id DESC) AS last_rank"
    " FROM runs)"
    " SELECT k, COUNT(*), SUM(CASE WHEN first_rank = 1 THEN 1 ELSE 0 END),"
    " SUM(CASE WHEN first_rank = 1 AND passed = 1 THEN 1 ELSE 0 END),"
    " SUM(CASE WHEN last_rank = 1 AND passed = 1 THEN 1 ELSE 0 END)"
    " FROM r GROUP BY k ORDER BY k";
const char* const cPareto = "SELECT code, COUNT(*) AS n FROM failures GROUP BY code ORDER BY n DESC, code";
const char* const cRetests =
    "WITH r AS (SELECT serial_number, passed, station,"
    " ROW_NUMBER() OVER (PARTITION BY serial_number ORDER BY start_time DESC, run_id DESC) AS last_rank"
    " FROM runs)"
    " SELECT serial_number, COUNT(*) AS n, SUM(passed), MAX(CASE WHEN last_rank = 1 THEN passed ELSE 0 END),"
    " COUNT(DISTINCT station) FROM r GROUP BY serial_number HAVING COUNT(*) > 1 ORDER BY n DESC, serial_number";
// Nearest rank: the p-th percentile is the smallest time with rank >= p% of n.
const char* const cSections =
    "WITH s AS (SELECT section, run_id, SUM(duration_ms) AS d FROM steps GROUP BY section, run_id),"
    " r AS (SELECT section, d, ROW_NUMBER() OVER (PARTITION BY section ORDER BY d) AS rn,"
    " COUNT(*) OVER (PARTITION BY section) AS n FROM s)"
    " SELECT section, MAX(n), MIN(CASE WHEN rn * 100 >= 50 * n THEN d END),"
    " MIN(CASE WHEN rn * 100 >= 90 * n THEN d END) FROM r GROUP BY section ORDER BY section";
const char* const cWear =
    "SELECT 'main board', main_board_serial, station, MAX(main_board_insertions) FROM runs"
    " GROUP BY main_board_serial, station"
    " UNION ALL SELECT 'daughter card', daughter_card_serial, station, MAX(daughter_card_insertions) FROM runs"
    " GROUP BY daughter_card_serial, station ORDER BY 1 DESC, 2, 3";
const char* const cHistory =
    "SELECT start_time, station, work_order, passed, failure_codes FROM runs WHERE serial_number = ?"
    " ORDER BY start_time, run_id";

bool run(QSqlQuery& query, const QString& sql, QString* error)
{
    query.setForwardOnly(true);
    if (query.exec(sql))
        return true;
    *error = query.lastError().text();
    return false;
}
} // namespace

bool tcResultsReport::compute(QSqlDatabase db, QString* error)
{
    QSqlQuery query(db);
    if (!run(query, "SELECT COUNT(*) FROM runs", error))
        return false;
    totalRuns = query.next() ? query.value(0).toInt() : 0;
    if (!yields(db, cDayKey, byDay, error) || !yields(db, cWorkOrderKey, byWorkOrder, error)
        || !yields(db, cStationKey, byStation, error) || !yields(db, cPartNumberKey, byPartNumber, error))
        return false;
    if (!run(query, cPareto, error))
        return false;
    while (query.next())
        pareto << tsCode{query.value(0).toString(), query.value(1).toInt()};
    if (!run(query, cRetests, error))
        return false;
    while (query.next())
        retests << tsRetest{query.value(0).toLongLong(), query.value(1).toInt(), query.value(2).toInt(),
                            query.value(3).toInt() == 1, query.value(4).toString()};
    if (!run(query, cSections, error))
        return false;
    while (query.next())
        sections << tsSection{query.value(0).toString(), query.value(1).toInt(), query.value(2).toLongLong(),
                              query.value(3).toLongLong()};
    if (!run(query, cWear, error))
        return false;
    while (query.next())
        wear << tsWear{query.value(0).toString(), query.value(1).toLongLong(), query.value(2).toString(),
                       query.value(3).toInt(), cMaxInsertions};
    return true;
}

bool tcResultsReport::yields(QSqlDatabase db, const QString& key, QVector<tsYield>& rows, QString* error)
{
    QSqlQuery query(db);
    if (!run(query, QString(cYields).arg(key), error))
        return false;
    while (query.next())
        rows << tsYield{query.value(0).toString(), query.value(1).toInt(), query.value(2).toInt(),
                        query.value(3).toInt(), query.value(4).toInt()};
    return true;
}

bool tcResultsReport::history(QSqlDatabase db, qint64 serial, QString* error)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(cHistory);
    query.addBindValue(serial);
    if (!query.exec()) {
        *error = query.lastError().text();
        return false;
    }
    while (query.next())
        serialRuns << tsRun{query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                            query.value(3).toInt() == 1, query.value(4).toString()};
    return true;
}
