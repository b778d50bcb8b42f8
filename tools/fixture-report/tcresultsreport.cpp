#include "tcresultsreport.h"
#include "tcresultsschema.h"
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <algorithm>

namespace {
// The runs are read once, oldest first, and grouped here: a window sort per
// grouping in the database cost more than a second each over 100,000 runs.
// The groupings are the first columns of cRuns.
constexpr int cGroupings = 4;
enum { eDay, eWorkOrder, eStation, ePartNumber, eSerial, ePassed, eMainSerial, eMainInsertions, eCardSerial,
       eCardInsertions };
const char* const cRuns =
    "SELECT substr(start_time, 1, 10), work_order, station, part_number, serial_number, passed,"
    " main_board_serial, main_board_insertions, daughter_card_serial, daughter_card_insertions FROM runs"
    " ORDER BY start_time, run_id";
const char* const cMainBoard = "main board";
const char* const cDaughterCard = "daughter card";
const char* const cPareto = "SELECT code, COUNT(*) FROM failures GROUP BY code";
// Each run's time per section: kept with the run since schema version 2,
// summed from the steps in an older file (which the report only reads).
const char* const cSectionTable = "section_times";
const char* const cSectionsFromSteps =
    "(SELECT run_id, section, SUM(duration_ms) AS duration_ms FROM steps GROUP BY run_id, section) AS t";
constexpr int cFirstSectionTableVersion = 2;
// The sections in the database's order, then each wanted rank read where
// it lies in the index: no run's time is read into the report.
const char* const cSectionCounts = "SELECT section, COUNT(*) FROM %1 GROUP BY section";
const char* const cSectionRank = "SELECT duration_ms FROM %1 WHERE section = ? ORDER BY duration_ms LIMIT 1 OFFSET ?";
const char* const cHistory =
    "SELECT start_time, station, work_order, passed, failure_codes FROM runs WHERE serial_number = ?"
    " ORDER BY start_time, run_id";

// Texts are ordered by their UTF-8 bytes, whatever the source: a server's
// collation must not make its report differ from a station file's.
bool utf8Less(const QString& a, const QString& b)
{
    return a.toUtf8() < b.toUtf8();
}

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
    QVector<tGrouping> groupings(cGroupings);
    QHash<qint64, tsSerialTally> serials;
    if (!tallyRuns(db, groupings, serials, error))
        return false;
    QVector<tsYield>* const targets[cGroupings] = {&byDay, &byWorkOrder, &byStation, &byPartNumber};
    for (int i = 0; i < cGroupings; ++i)
        *targets[i] = yields(groupings[i]);
    collectRetests(serials);
    collectWear();
    return collectPareto(db, error) && sectionTimes(db, error);
}

// Most frequent first, then by code.
bool tcResultsReport::collectPareto(QSqlDatabase db, QString* error)
{
    QSqlQuery query(db);
    if (!run(query, cPareto, error))
        return false;
    while (query.next())
        pareto << tsCode{query.value(0).toString(), query.value(1).toInt()};
    std::sort(pareto.begin(), pareto.end(), [](const tsCode& a, const tsCode& b) {
        return a.count != b.count ? a.count > b.count : utf8Less(a.code, b.code);
    });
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
        countWear(mainWear, query.value(eMainSerial).toLongLong(), query.value(eStation).toString(),
                  query.value(eMainInsertions).toInt());
        countWear(cardWear, query.value(eCardSerial).toLongLong(), query.value(eStation).toString(),
                  query.value(eCardInsertions).toInt());
    }
    return true;
}

// A board's wear at a station is the highest count any of its runs there saw.
void tcResultsReport::countWear(tWearTally& tally, qint64 serial, const QString& station, int insertions)
{
    int& highest = tally[qMakePair(serial, station)];
    highest = qMax(highest, insertions);
}

// Main boards first, then daughter cards; by serial number, then station in
// the report's order of stations.
void tcResultsReport::collectWear()
{
    QHash<QString, int> stationRank;
    for (const tsYield& station : qAsConst(byStation))
        stationRank.insert(station.key, stationRank.size());
    for (const auto& [board, tally] : {qMakePair(QString(cMainBoard), &mainWear), qMakePair(QString(cDaughterCard), &cardWear)}) {
        const int first = wear.size();
        for (auto it = tally->cbegin(); it != tally->cend(); ++it)
            wear << tsWear{board, it.key().first, it.key().second, it.value(), cMaxInsertions};
        std::sort(wear.begin() + first, wear.end(), [&stationRank](const tsWear& a, const tsWear& b) {
            return a.serial != b.serial ? a.serial < b.serial
                                        : stationRank.value(a.station) < stationRank.value(b.station);
        });
    }
}

QVector<tcResultsReport::tsYield> tcResultsReport::yields(const tGrouping& grouping)
{
    QVector<tsYield> rows;
    for (const QString& k : keyOrder(grouping)) {
        const tsGroupTally group = grouping.value(k);
        tsYield row{k, group.runs, int(group.boards.size()), 0, 0};
        for (const tsBoardTally& board : group.boards) {
            row.firstPass += board.firstPassed ? 1 : 0;
            row.finalPass += board.lastPassed ? 1 : 0;
        }
        rows << row;
    }
    return rows;
}

// The keys by their UTF-8 bytes, each encoded once.
QStringList tcResultsReport::keyOrder(const tGrouping& grouping)
{
    QVector<QPair<QByteArray, QString>> bytes;
    for (auto it = grouping.cbegin(); it != grouping.cend(); ++it)
        bytes << qMakePair(it.key().toUtf8(), it.key());
    std::sort(bytes.begin(), bytes.end());
    QStringList keys;
    for (const auto& entry : qAsConst(bytes))
        keys << entry.second;
    return keys;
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
    const int version = tnResultsSchema::storedVersion(db, error);
    if (version < 0)
        return false;
    const QString table = version >= cFirstSectionTableVersion ? cSectionTable : cSectionsFromSteps;
    QSqlQuery query(db);
    if (!run(query, QString(cSectionCounts).arg(table), error))
        return false;
    while (query.next())
        sections << tsSection{query.value(0).toString(), query.value(1).toInt(), 0, 0};
    std::sort(sections.begin(), sections.end(),
              [](const tsSection& a, const tsSection& b) { return utf8Less(a.section, b.section); });
    for (tsSection& section : sections) {
        if (!timeAtRank(db, table, section.section, nearestRank(section.runs, 50), &section.medianMs, error)
            || !timeAtRank(db, table, section.section, nearestRank(section.runs, 90), &section.p90Ms, error))
            return false;
    }
    return true;
}

bool tcResultsReport::timeAtRank(QSqlDatabase db, const QString& table, const QString& section, qint64 rank,
                                 qint64* ms, QString* error)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QString(cSectionRank).arg(table));
    query.addBindValue(section);
    query.addBindValue(rank - 1);
    if (!query.exec() || !query.next()) {
        *error = query.lastError().text();
        return false;
    }
    *ms = query.value(0).toLongLong();
    return true;
}

// Nearest rank: the p-th percentile is the smallest time whose rank (from 1)
// is at least p % of the count.
qint64 tcResultsReport::nearestRank(qint64 count, int percent)
{
    return qMax<qint64>((percent * count + 99) / 100, 1);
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
