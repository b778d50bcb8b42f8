#pragma once
#include "tcreportfilter.h"
#include <QString>

// Every statement the report sends, and so every table and column of the
// results schema it reads: a renamed column is one edit here.
namespace tnReportQueries {
// The runs in time order, the columns in the order of teRunColumn; the
// last two only `withRunLists`.
enum teRunColumn {
    eDay, eWorkOrder, eStation, ePartNumber, eSerial, ePassed, eMainSerial, eMainInsertions, eCardSerial,
    eCardInsertions, eStart, eCodes
};
QString runs(bool withRunLists);
// Per code, the failed runs among those the filter selects that have it.
QString codeRuns(const tcReportFilter& filter);
// The texts seen with each code, and how often.
QString codeTexts(const tcReportFilter& filter);
// Each run's time per section: `sectionTable` is the stored table or, on
// an older file, the steps summed per section.
QString sectionTable(int schemaVersion);
QString sectionCounts(const QString& table, const tcReportFilter& filter);
QString sectionRank(const QString& table, const tcReportFilter& filter);
// Every run of a board, oldest first: serial number, then part number
// when one is given.
QString history(bool withPart);
} // namespace tnReportQueries
