#pragma once
#include "tcreportfilter.h"
#include <QString>

// Every statement the report sends, and so every table and column of the
// results schema it reads: a renamed column is one edit here.
namespace tnReportQueries {
// A database of an older schema version is read as it is: one from before
// station names gives each run an empty name.
constexpr int cFirstStationNameVersion = 3;
// One from before operators gives each run an empty operator.
constexpr int cFirstOperatorVersion = 4;

// The runs in time order, the columns in the order of teRunColumn; the
// last two only `withRunLists`.
enum teRunColumn {
    eDay, eWorkOrder, eStation, eStationName, ePartNumber, eSerial, ePassed, eMainSerial, eMainInsertions,
    eCardSerial, eCardInsertions, eOperator, eStart, eCodes
};
// Only the runs of `modeOnly`'s mode are read (its values bound).
QString runs(int schemaVersion, bool withRunLists, const tcReportFilter& modeOnly);
// One row when a run is of another mode than the bound one.
QString otherMode(int schemaVersion);
// " AND ..." of the filter over the runs aliased r, for the queries of
// other parts of the report.
QString condition(int schemaVersion, const tcReportFilter& filter);
// Per code, the failed runs among those the filter selects that have it.
QString codeRuns(int schemaVersion, const tcReportFilter& filter);
// The texts seen with each code, and how often.
QString codeTexts(int schemaVersion, const tcReportFilter& filter);
// Each run's time per section: `sectionTable` is the stored table or, on
// an older file, the steps summed per section.
QString sectionTable(int schemaVersion);
QString sectionCounts(int schemaVersion, const QString& table, const tcReportFilter& filter);
QString sectionRank(int schemaVersion, const QString& table, const tcReportFilter& filter);
// Every run of a board, oldest first, the columns in the order of
// teHistoryColumn: serial number, then part number when one is given.
enum teHistoryColumn { eRunStart, eRunStation, eRunStationName, eRunWorkOrder, eRunPassed, eRunCodes, eRunPart };
QString history(int schemaVersion, bool withPart, const tcReportFilter& modeOnly);
} // namespace tnReportQueries
