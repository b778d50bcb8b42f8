/*
 * Fills tcResultsReport from a results database through one chain of steps in compute. It reads
 * the schema version, settles the filter the queries use, tallies runs by group, counts failure
 * codes, attaches code texts, takes section-time percentiles and, when withMeasures is set,
 * measurement statistics. The chain stops at the first step that fails, leaving the reason in
 * error and the report partly filled. Every query is picked for the stored schema version. history
 * is a separate entry that needs only the version and fills serialRuns.
 */
#include "tcresultsreport.h"
#include "tccodecatalogue.h"
#include "tclinetally.h"
#include "tcreportqueries.h"
#include "tcresultsschema.h"
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>

namespace {
// The percentiles of each section's time: the box (25 to 75), the median
// and the whiskers (10 to 90).
constexpr int cPercentiles[] = {10, 25, 50, 75, 90};

// With a filter the statement is prepared and the filter binds its values; without one it is
// executed directly. Forward-only spares the driver from keeping rows for going back. On failure
// error gets the driver's text.
bool run(QSqlQuery& query, const QString& sql, const tcReportFilter* filter, QString* error)
{
    query.setForwardOnly(true);
    bool ok = false;
    if (filter) {
        ok = query.prepare(sql);
        filter->bind(query);
        ok = ok && query.exec();
    } else {
        ok = query.exec(sql);
    }
    if (!ok)
        *error = query.lastError().text();
    return ok;
}

// Compares the UTF-8 bytes, which orders strings by code point, unlike QString's UTF-16
// comparison.
bool utf8Less(const QString& a, const QString& b)
{
    return a.toUtf8() < b.toUtf8();
}
} // namespace

const char* const tcResultsReport::cNoOperator = "(none)";

QString tcResultsReport::shownStation(const QString& address, const QString& name)
{
    return name.isEmpty() ? address : name;
}

QString tcResultsReport::shownOperator(const QString& operatorId)
{
    // No id holds parentheses: the mark is never an operator's.
    return operatorId.isEmpty() ? QString(cNoOperator) : operatorId;
}

// readVersion comes first because every query depends on schemaVersion. chooseMode sets active,
// which all later steps use. collectCodeTexts writes into pareto, so it must follow collectPareto.
bool tcResultsReport::compute(QSqlDatabase db, QString* error)
{
    return readVersion(db, error) && chooseMode(db, error) && tallyRuns(db, error) && collectPareto(db, error)
           && collectCodeTexts(db, error) && sectionTimes(db, error)
           && (!withMeasures || measures.compute(db, schemaVersion, active, error));
}

// A mode that every run has chooses nothing: the queries leave it out, and
// the section times are read straight from their index.
bool tcResultsReport::chooseMode(QSqlDatabase db, QString* error)
{
    // active starts as the whole filter; only its run mode may be dropped.
    active = filter;
    if (active.runMode.isEmpty())
        return true;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(tnReportQueries::otherMode(schemaVersion));
    query.addBindValue(active.runMode);
    if (!query.exec()) {
        *error = query.lastError().text();
        return false;
    }
    // When the query returns no row the mode is taken as one every run has, and it is cleared.
    if (!query.next())
        active.runMode.clear();
    return true;
}

// Keeps only the run mode. tallyRuns queries with this alone, while tcLineTally gets the whole
// active filter.
tcReportFilter tcResultsReport::modeOnly(const tcReportFilter& filter)
{
    tcReportFilter mode;
    mode.runMode = filter.runMode;
    return mode;
}

bool tcResultsReport::readVersion(QSqlDatabase db, QString* error)
{
    // A negative version means the read failed, with error already set.
    schemaVersion = tnResultsSchema::storedVersion(db, error);
    return schemaVersion >= 0;
}

// The runs come oldest first, so a board's first run is the first seen.
bool tcResultsReport::tallyRuns(QSqlDatabase db, QString* error)
{
    using namespace tnReportQueries;
    QSqlQuery query(db);
    const tcReportFilter mode = modeOnly(active);
    if (!run(query, runs(schemaVersion, keepBoardRuns, mode), &mode, error))
        return false;
    // keepBoardRuns also makes the tally keep each run's start and codes, which are read only in
    // that case.
    tcLineTally tally(active, keepBoardRuns);
    tcLineTally::tsRunIn in;
    while (query.next()) {
        in.day = query.value(eDay).toString();
        in.workOrder = query.value(eWorkOrder).toString();
        in.station = query.value(eStation).toString();
        in.stationName = query.value(eStationName).toString();
        in.partNumber = query.value(ePartNumber).toString();
        in.serial = query.value(eSerial).toLongLong();
        in.passed = query.value(ePassed).toInt() == 1;
        in.mainSerial = query.value(eMainSerial).toLongLong();
        in.mainInsertions = query.value(eMainInsertions).toInt();
        in.cardSerial = query.value(eCardSerial).toLongLong();
        in.cardInsertions = query.value(eCardInsertions).toInt();
        in.operatorId = query.value(eOperator).toString();
        if (keepBoardRuns) {
            in.start = query.value(eStart).toString();
            in.codes = query.value(eCodes).toString();
        }
        tally.add(in);
    }
    tally.fill(*this);
    return true;
}

// Most frequent first, then by code.
bool tcResultsReport::collectPareto(QSqlDatabase db, QString* error)
{
    QSqlQuery query(db);
    if (!run(query, tnReportQueries::codeRuns(schemaVersion, active), &active, error))
        return false;
    while (query.next())
        pareto << tsCode{query.value(0).toString(), query.value(1).toInt(), QString()};
    // Higher count first, then code in UTF-8 order. For example, E2 with 5, E1 with 5 and E7 with
    // 9 sort as E7, E1, E2.
    std::sort(pareto.begin(), pareto.end(), [](const tsCode& a, const tsCode& b) {
        return a.count != b.count ? a.count > b.count : utf8Less(a.code, b.code);
    });
    return true;
}

bool tcResultsReport::collectCodeTexts(QSqlDatabase db, QString* error)
{
    QSqlQuery query(db);
    if (!run(query, tnReportQueries::codeTexts(schemaVersion, active), &active, error))
        return false;
    tcCodeCatalogue catalogue;
    while (query.next())
        catalogue.seen(query.value(0).toString(), query.value(1).toString(), query.value(2).toInt());
    // Each pareto entry takes its text from the catalogue built from every row seen above.
    for (tsCode& code : pareto)
        code.text = catalogue.text(code.code);
    return true;
}

bool tcResultsReport::sectionTimes(QSqlDatabase db, QString* error)
{
    // The section table's name depends on the schema version and is used by both the count and the
    // rank queries.
    const QString table = tnReportQueries::sectionTable(schemaVersion);
    QSqlQuery query(db);
    if (!run(query, tnReportQueries::sectionCounts(schemaVersion, table, active), &active, error))
        return false;
    // Each section starts with its run count; the five percentiles are filled below with one query
    // each.
    while (query.next())
        sections << tsSection{query.value(0).toString(), query.value(1).toInt(), 0, 0, 0, 0, 0};
    std::sort(sections.begin(), sections.end(),
              [](const tsSection& a, const tsSection& b) { return utf8Less(a.section, b.section); });
    for (tsSection& section : sections) {
        // targets follow the order of cPercentiles: 10, 25, 50, 75, 90.
        qint64* const targets[] = {&section.p10Ms, &section.p25Ms, &section.medianMs, &section.p75Ms, &section.p90Ms};
        for (int i = 0; i < int(std::size(cPercentiles)); ++i) {
            if (!timeAtRank(db, table, section.section, nearestRank(section.runs, cPercentiles[i]), targets[i], error))
                return false;
        }
    }
    return true;
}

bool tcResultsReport::timeAtRank(QSqlDatabase db, const QString& table, const QString& section, qint64 rank,
                                 qint64* ms, QString* error) const
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(tnReportQueries::sectionRank(schemaVersion, table, active));
    query.addBindValue(section);
    active.bind(query);
    // rank counts from 1 and the query's offset from 0, so rank 1 reads the first row. Bind order:
    // section, the filter's values, then the offset.
    query.addBindValue(rank - 1);
    // Getting no row is a failure too, though lastError may then hold no text.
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
    // For example, the 90th percentile of 7 runs is (630 + 99) / 100 = 7, the largest, and the
    // 10th is (70 + 99) / 100 = 1. A count of 0 still gives rank 1.
    return std::max<qint64>((percent * count + 99) / 100, 1);
}

bool tcResultsReport::history(QSqlDatabase db, qint64 serial, const QString& partNumber, QString* error)
{
    using namespace tnReportQueries;
    if (!readVersion(db, error))
        return false;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // Uses only the run mode of filter, not active, because chooseMode is not called on this path.
    // Values are bound in this order: serial, the part number when given, then the mode.
    const tcReportFilter mode = modeOnly(filter);
    query.prepare(tnReportQueries::history(schemaVersion, !partNumber.isEmpty(), mode));
    query.addBindValue(serial);
    if (!partNumber.isEmpty())
        query.addBindValue(partNumber);
    mode.bind(query);
    if (!query.exec()) {
        *error = query.lastError().text();
        return false;
    }
    while (query.next())
        serialRuns << tsRun{query.value(eRunStart).toString(),
                            shownStation(query.value(eRunStation).toString(), query.value(eRunStationName).toString()),
                            query.value(eRunWorkOrder).toString(), query.value(eRunPassed).toInt() == 1,
                            query.value(eRunCodes).toString(), query.value(eRunPart).toString()};
    return true;
}
