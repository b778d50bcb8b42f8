/*
 * Tallies test runs into per-board records and per-grouping name tables, then turns them into the
 * report's tables. add is called once per run, oldest first: the run's day, work order, station,
 * part and operator texts are turned into numbers, and the run is folded into the board keyed by
 * part number and serial. That board's first run fixes its groups and whether it counts. fill is
 * called once after all runs and derives yields, totals, retests and wear from the boards and the
 * wear tallies, ordering every text by its UTF-8 bytes.
 */
#include "tclinetally.h"
#include <algorithm>

namespace {
const char* const cMainBoard = "main board";
const char* const cDaughterCard = "daughter card";
// A station's name may hold blanks.
const char* const cStationSeparator = ", ";

// Texts are ordered by their UTF-8 bytes, whatever the source: a server's
// collation must not make its report differ from a station file's.
QVector<int> byteOrder(const QStringList& names)
{
    // Each name is paired with its index, so equal byte strings sort by index; e.g. {"b", "A",
    // "a"} gives [1, 2, 0], since "A" is 0x41 and "a" is 0x61.
    QVector<QPair<QByteArray, int>> bytes;
    for (int i = 0; i < names.size(); ++i)
        bytes << qMakePair(names[i].toUtf8(), i);
    std::sort(bytes.begin(), bytes.end());
    QVector<int> order;
    for (const auto& entry : qAsConst(bytes))
        order << entry.second;
    return order;
}
} // namespace

int tcLineTally::tsNames::id(const QString& name)
{
    // Ids are handed out in the order names are first met, so an id is also the name's index in
    // names.
    auto it = ids.constFind(name);
    if (it != ids.constEnd())
        return it.value();
    names << name;
    return *ids.insert(name, names.size() - 1);
}

void tcLineTally::add(const tsRunIn& run)
{
    // Only runs after the range are dropped here; runs before it still reach the boards below, so
    // a board first seen before the range is never counted, even when its later runs fall inside
    // the range.
    if (filter.afterRange(run.day))
        return;
    const QString station = tcResultsReport::shownStation(run.station, run.stationName);
    // Names are taken in for every run, selected or not, so a grouping's table can hold texts that
    // no counted board uses; yields leaves those out.
    const int group[eGroupings] = {names[eDayGroup].id(run.day), names[eWorkOrderGroup].id(run.workOrder),
                                   names[eStationGroup].id(station), names[ePartGroup].id(run.partNumber),
                                   names[eOperatorGroup].id(tcResultsReport::shownOperator(run.operatorId))};
    const bool selected =
        filter.matches(run.day, run.station, run.stationName, run.workOrder, run.partNumber, run.operatorId);
    if (selected) {
        ++selectedRuns;
        operatorSeen = operatorSeen || !run.operatorId.isEmpty();
        failedRuns += run.passed ? 0 : 1;
        // Days compare as text; the empty starting firstDay is replaced by the first selected day,
        // and for lastDay std::max already prefers any day over the empty start.
        if (firstDay.isEmpty() || run.day < firstDay)
            firstDay = run.day;
        lastDay = std::max(lastDay, run.day);
        // Wear comes only from selected runs and is keyed by the fitted board's serial and the
        // station's id.
        countWear(mainWear, run.mainSerial, group[eStationGroup], run.mainInsertions);
        countWear(cardWear, run.cardSerial, group[eStationGroup], run.cardInsertions);
    }
    const QPair<int, qint64> key(group[ePartGroup], run.serial);
    auto found = boardIndex.constFind(key);
    if (found == boardIndex.constEnd()) {
        // The index holds positions in boards rather than pointers, because appending to boards
        // may move its elements.
        found = boardIndex.insert(key, boards.size());
        tsBoard board;
        board.part = group[ePartGroup];
        board.serial = run.serial;
        // The board keeps only its first run's groups, so each counted board falls in exactly one
        // row of each grouping.
        std::copy(group, group + eGroupings, board.group);
        board.counted = selected;
        board.firstPassed = run.passed;
        boards << board;
    }
    tsBoard& board = boards[found.value()];
    ++board.runs;
    board.passes += run.passed ? 1 : 0;
    board.lastPassed = run.passed;
    if (!board.stations.contains(group[eStationGroup]))
        board.stations.append(group[eStationGroup]);
    // Later runs of a counted board are kept even when the filter would not select them, so a
    // board's run list runs from its first selected run to its last.
    if (keepRuns && board.counted) {
        board.runRows << runs.size();
        runs << tcResultsReport::tsRun{run.start, station, run.workOrder, run.passed, run.codes, run.partNumber};
    }
}

// A board's wear at a station is the highest count any of its runs there saw.
void tcLineTally::countWear(tWearTally& tally, qint64 serial, int station, int insertions)
{
    // A missing key is created as 0, so the first count seen becomes the highest.
    int& highest = tally[qMakePair(serial, station)];
    highest = std::max(highest, insertions);
}

void tcLineTally::fill(tcResultsReport& report) const
{
    report.totalRuns = selectedRuns;
    report.failedRuns = failedRuns;
    report.firstDay = firstDay;
    report.lastDay = lastDay;
    QVector<tcResultsReport::tsYield>* const targets[eGroupings] = {
        &report.byDay, &report.byWorkOrder, &report.byStation, &report.byPartNumber, &report.byOperator};
    for (int g = 0; g < eGroupings; ++g)
        *targets[g] = yields(g);
    // Runs from before operators signed in have none: no table of them.
    report.operatorsKnown = operatorSeen;
    // Each counted board sits in exactly one day row (its first run's day), so summing the day
    // rows adds each counted board once.
    report.total = tcResultsReport::tsYield();
    for (const auto& row : qAsConst(report.byDay)) {
        report.total.runs += row.runs;
        report.total.boards += row.boards;
        report.total.firstPass += row.firstPass;
        report.total.finalPass += row.finalPass;
        report.total.retestRuns += row.retestRuns;
    }
    fillRetests(report);
    fillWear(report);
}

QVector<tcResultsReport::tsYield> tcLineTally::yields(int grouping) const
{
    const QStringList& keys = names[grouping].names;
    QVector<tcResultsReport::tsYield> rows(keys.size());
    QVector<bool> used(keys.size());
    for (const tsBoard& board : boards) {
        if (!board.counted)
            continue;
        // Rows are indexed by name id, and used marks the ids some counted board holds, so names
        // seen only on uncounted boards get no row.
        tcResultsReport::tsYield& row = rows[board.group[grouping]];
        used[board.group[grouping]] = true;
        ++row.boards;
        row.runs += board.runs;
        // A board with 3 runs adds 2 retest runs; a board with one run adds none.
        row.retestRuns += board.runs - 1;
        row.firstPass += board.firstPassed ? 1 : 0;
        row.finalPass += board.lastPassed ? 1 : 0;
    }
    QVector<tcResultsReport::tsYield> ordered;
    for (int i : byteOrder(keys)) {
        if (used[i]) {
            rows[i].key = keys[i];
            ordered << rows[i];
        }
    }
    return ordered;
}

QVector<int> tcLineTally::stationRanks() const
{
    // rank maps a station id to its place in byte order; e.g. id 0 "S2" and id 1 "S10" give order
    // [1, 0], so rank[0] = 1 and rank[1] = 0.
    const QVector<int> order = byteOrder(names[eStationGroup].names);
    QVector<int> rank(order.size());
    for (int i = 0; i < order.size(); ++i)
        rank[order[i]] = i;
    return rank;
}

// Boards with more than one run, most runs first, then by part and serial.
void tcLineTally::fillRetests(tcResultsReport& report) const
{
    const QVector<int> rank = stationRanks();
    const QStringList& stations = names[eStationGroup].names;
    const QStringList& parts = names[ePartGroup].names;
    QVector<const tsBoard*> retested;
    for (const tsBoard& board : boards) {
        // These pointers into boards stay valid because this const method never changes boards.
        if (board.counted && board.runs > 1)
            retested << &board;
    }
    std::sort(retested.begin(), retested.end(), [&parts](const tsBoard* a, const tsBoard* b) {
        if (a->runs != b->runs)
            return a->runs > b->runs;
        if (a->part != b->part)
            return parts[a->part].toUtf8() < parts[b->part].toUtf8();
        return a->serial < b->serial;
    });
    for (const tsBoard* board : qAsConst(retested)) {
        // A board's stations are kept in the order first visited, so they are re-sorted here into
        // the report's station order before being joined.
        QVector<int> at(board->stations.begin(), board->stations.end());
        std::sort(at.begin(), at.end(), [&rank](int a, int b) { return rank[a] < rank[b]; });
        QStringList where;
        for (int s : qAsConst(at))
            where << stations[s];
        report.retests << tcResultsReport::tsRetest{parts[board->part], board->serial, board->runs, board->passes,
                                                    board->lastPassed, where.join(cStationSeparator)};
        if (keepRuns) {
            tcResultsReport::tsBoardRuns list{parts[board->part], board->serial, {}};
            // runRows is filled in add only while the board is counted, so every row it names
            // belongs to this board.
            for (int row : board->runRows)
                list.runs << runs[row];
            report.boardRuns << list;
        }
    }
}

// Main boards first, then daughter cards; by serial number, then station in
// the report's order of stations.
void tcLineTally::fillWear(tcResultsReport& report) const
{
    const QVector<int> rank = stationRanks();
    const QStringList& stations = names[eStationGroup].names;
    for (const auto& [board, tally] : {qMakePair(QString(cMainBoard), &mainWear), qMakePair(QString(cDaughterCard), &cardWear)}) {
        QVector<QPair<qint64, int>> keys = tally->keys().toVector();
        std::sort(keys.begin(), keys.end(), [&rank](const QPair<qint64, int>& a, const QPair<qint64, int>& b) {
            // Equal serials fall back to station rank, so a board used at several stations lists
            // them in the report's station order.
            return a.first != b.first ? a.first < b.first : rank[a.second] < rank[b.second];
        });
        for (const auto& key : qAsConst(keys))
            report.wear << tcResultsReport::tsWear{board, key.first, stations[key.second], tally->value(key),
                                                   tcResultsReport::cMaxInsertions};
    }
}
