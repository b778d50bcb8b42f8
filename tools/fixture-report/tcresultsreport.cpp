#include "tcresultsreport.h"
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <algorithm>

namespace {
// The grouping expressions are ours, never outside text. The runs are read
// once, oldest first, and grouped here: a window sort per grouping in the
// database cost more than a second each over 100,000 runs.
const QStringList cKeys = {"substr(start_time, 1, 10)", "work_order", "station", "part_number"};
enum { eDay, eWorkOrder, eStation, ePartNumber, eSerial = 4, ePassed = 5 };
const char* const cRuns =
    "SELECT substr(start_time, 1, 10), work_order, station, part_number, serial_number, passed FROM runs"
    " ORDER BY start_time, run_id";
// The order of a grouping's keys is the database's own.
const char* const cKeyOrder = "SELECT DISTINCT %1 FROM runs ORDER BY 1";
const char* const cPareto = "SELECT code, COUNT(*) AS n FROM failures GROUP BY code ORDER BY n DESC, code";
// One time per run and section, in section order (the index covers it).
const char* const cSectionTimes =
    "SELECT section, SUM(duration_ms) FROM steps GROUP BY section, run_id ORDER BY section";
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
    QVector<tGrouping> groupings(cKeys.size());
    QHash<qint64, tsSerialTally> serials;
    if (!tallyRuns(db, groupings, serials, error))
        return false;
    QVector<tsYield>* const targets[] = {&byDay, &byWorkOrder, &byStation, &byPartNumber};
    for (int i = 0; i < cKeys.size(); ++i) {
        if (!yields(db, cKeys[i], groupings[i], *targets[i], error))
            return false;
    }
    collectRetests(serials);
    QSqlQuery query(db);
    if (!run(query, cPareto, error))
        return false;
    while (query.next())
        pareto << tsCode{query.value(0).toString(), query.value(1).toInt()};
    if (!sectionTimes(db, error) || !run(query, cWear, error))
        return false;
    while (query.next())
        wear << tsWear{query.value(0).toString(), query.value(1).toLongLong(), query.value(2).toString(),
                       query.value(3).toInt(), cMaxInsertions};
    return true;
}

// First-pass and final yield need each board's first and last run in a group:
// the runs come oldest first, so the first seen is the first run.
bool tcResultsReport::tallyRuns(QSqlDatabase db, QVector<tGrouping>& groupings, QHash<qint64, tsSerialTally>& serials,
                                QString* error)
{
    QSqlQuery query(db);
    if (!run(query, cRuns, error))
        return false;
    totalRuns = 0;
    while (query.next()) {
        ++totalRuns;
        const qint64 serial = query.value(eSerial).toLongLong();
        const bool passed = query.value(ePassed).toInt() == 1;
        for (int i = 0; i < groupings.size(); ++i) {
            tsGroupTally& group = groupings[i][query.value(i).toString()];
            ++group.runs;
            auto board = group.boards.find(serial);
            if (board == group.boards.end())
                group.boards.insert(serial, {passed, passed});
            else
                board->lastPassed = passed;
        }
        tsSerialTally& tally = serials[serial];
        ++tally.runs;
        tally.passes += passed ? 1 : 0;
        tally.lastPassed = passed;
        tally.stations.insert(query.value(eStation).toString());
    }
    return true;
}

bool tcResultsReport::yields(QSqlDatabase db, const QString& key, const tGrouping& grouping, QVector<tsYield>& rows,
                             QString* error)
{
    QSqlQuery query(db);
    if (!run(query, QString(cKeyOrder).arg(key), error))
        return false;
    while (query.next()) {
        const QString k = query.value(0).toString();
        const tsGroupTally group = grouping.value(k);
        tsYield row{k, group.runs, int(group.boards.size()), 0, 0};
        for (const tsBoardTally& board : group.boards) {
            row.firstPass += board.firstPassed ? 1 : 0;
            row.finalPass += board.lastPassed ? 1 : 0;
        }
        rows << row;
    }
    return true;
}

// Boards with more than one run, most runs first.
void tcResultsReport::collectRetests(const QHash<qint64, tsSerialTally>& serials)
{
    for (auto it = serials.cbegin(); it != serials.cend(); ++it) {
        if (it->runs > 1)
            retests << tsRetest{it.key(), it->runs, it->passes, it->lastPassed, QString::number(it->stations.size())};
    }
    std::sort(retests.begin(), retests.end(), [](const tsRetest& a, const tsRetest& b) {
        return a.runs != b.runs ? a.runs > b.runs : a.serial < b.serial;
    });
}

bool tcResultsReport::sectionTimes(QSqlDatabase db, QString* error)
{
    QSqlQuery query(db);
    if (!run(query, cSectionTimes, error))
        return false;
    QString section;
    std::vector<qint64> times;
    bool more = query.next();
    while (more) {
        section = query.value(0).toString();
        times.clear();
        do {
            times.push_back(query.value(1).toLongLong());
            more = query.next();
        } while (more && query.value(0).toString() == section);
        std::sort(times.begin(), times.end());
        sections << tsSection{section, int(times.size()), nearestRank(times, 50), nearestRank(times, 90)};
    }
    return true;
}

// Nearest rank: the p-th percentile is the smallest time whose rank (from 1)
// is at least p % of the count.
qint64 tcResultsReport::nearestRank(const std::vector<qint64>& sorted, int percent)
{
    const qint64 n = qint64(sorted.size());
    const qint64 rank = (percent * n + 99) / 100;
    return sorted[size_t(qMax<qint64>(rank, 1) - 1)];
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
