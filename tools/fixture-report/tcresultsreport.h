#pragma once
#include "tcmeasurestats.h"
#include "tcreportfilter.h"
#include "tcrunrecord.h"
#include <QHash>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

// What a line asks of its records, read from the database with bound
// values only and grouped in memory.
//  - A board is its part number and serial number.
//  - A group (a day, work order, station, part number) holds the boards
//    whose first run ever falls in it; their later runs are retests and
//    stay with the board, whenever and wherever they ran.
//  - First-pass yield: the share of those boards whose first run passed;
//    final yield: the share whose last run so far (up to the range's end)
//    passed.
class tcResultsReport
{
public:
    struct tsYield
    {
        QString key;
        int runs = 0;        // the boards' runs: first runs and retests
        int boards = 0;
        int firstPass = 0;
        int finalPass = 0;
        int retestRuns = 0;  // runs after each board's first
    };
    struct tsCode
    {
        QString code;
        int count = 0;  // failed runs that have the code, once per run
        QString text;   // the catalogue's, or the board's most frequent
    };
    struct tsRetest
    {
        QString partNumber;
        qint64 serial = 0;
        int runs = 0;
        int passes = 0;
        bool lastPassed = false;
        QString stations;  // where it ran, in the report's station order
    };
    struct tsSection
    {
        QString section;
        int runs = 0;
        qint64 medianMs = 0;
        qint64 p90Ms = 0;
        qint64 p10Ms = 0;
        qint64 p25Ms = 0;
        qint64 p75Ms = 0;
    };
    struct tsWear
    {
        QString board;  // "main board" or "daughter card"
        qint64 serial = 0;
        QString station;  // as shown
        int insertions = 0;
        int maximum = 0;
    };
    struct tsRun
    {
        QString start;
        QString station;  // as shown
        QString workOrder;
        bool passed = false;
        QString codes;
        QString partNumber;
    };
    // A retested board's runs, for the page's drill-down.
    struct tsBoardRuns
    {
        QString partNumber;
        qint64 serial = 0;
        QVector<tsRun> runs;
    };

    static constexpr int cMaxInsertions = cMaxFixtureInsertions;

    // How a run's station is shown: by its name, by its address when the
    // run has no name.
    static QString shownStation(const QString& address, const QString& name);
    // How a run's operator is shown: the id, or a mark for nobody.
    static QString shownOperator(const QString& operatorId);
    static const char* const cNoOperator;

    tcReportFilter filter;
    bool keepBoardRuns = false;  // fill boardRuns (the page's drill-down)
    bool withMeasures = true;    // fill measures

    bool compute(QSqlDatabase db, QString* error);
    // Every run of one serial number (of one part number when given),
    // oldest first.
    bool history(QSqlDatabase db, qint64 serial, const QString& partNumber, QString* error);
    bool history(QSqlDatabase db, qint64 serial, QString* error) { return history(db, serial, QString(), error); }

    int totalRuns = 0;      // runs the filter selects
    QString firstDay;       // of those runs
    QString lastDay;
    QVector<tsYield> byDay;
    QVector<tsYield> byWorkOrder;
    QVector<tsYield> byStation;  // by the station as shown
    QVector<tsYield> byPartNumber;
    // By the operator of each board's first run; only when a selected run
    // names an operator (operatorsKnown).
    QVector<tsYield> byOperator;
    bool operatorsKnown = false;
    tsYield total;          // every grouping's total row: each board once
    QVector<tsCode> pareto;
    int failedRuns = 0;     // selected runs that failed
    QVector<tsRetest> retests;
    QVector<tsBoardRuns> boardRuns;  // in the order of retests
    QVector<tsSection> sections;
    QVector<tsWear> wear;
    QVector<tsRun> serialRuns;
    tcMeasureStats measures;  // per part number and measurement

private:
    bool readVersion(QSqlDatabase db, QString* error);
    bool chooseMode(QSqlDatabase db, QString* error);
    static tcReportFilter modeOnly(const tcReportFilter& filter);
    bool tallyRuns(QSqlDatabase db, QString* error);
    bool collectPareto(QSqlDatabase db, QString* error);
    bool collectCodeTexts(QSqlDatabase db, QString* error);
    bool sectionTimes(QSqlDatabase db, QString* error);
    bool timeAtRank(QSqlDatabase db, const QString& table, const QString& section, qint64 rank, qint64* ms,
                    QString* error) const;
    static qint64 nearestRank(qint64 count, int percent);

    int schemaVersion = 0;  // of the database read; older ones are read as they are
    tcReportFilter active;  // the filter the queries use: a mode every run has is left out
};
