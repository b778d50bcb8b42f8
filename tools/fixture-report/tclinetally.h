#pragma once
#include "tcresultsreport.h"
#include <QHash>
#include <QPair>
#include <QStringList>
#include <QVarLengthArray>
#include <QVector>

// Takes the line's runs oldest first, one at a time, and keeps per board
// (part number, serial number) what the report needs: the groups of its
// first run, its first and last verdict, its runs and stations. The texts
// of each grouping are kept once and referred to by number.
class tcLineTally
{
public:
    enum teGrouping { eDayGroup, eWorkOrderGroup, eStationGroup, ePartGroup, eOperatorGroup, eGroupings };
    struct tsRunIn
    {
        QString day;
        QString workOrder;
        QString station;      // its address
        QString stationName;  // may be empty
        QString partNumber;
        qint64 serial = 0;
        bool passed = false;
        qint64 mainSerial = 0;
        int mainInsertions = 0;
        qint64 cardSerial = 0;
        int cardInsertions = 0;
        QString start;
        QString codes;
        QString operatorId;  // empty: nobody was signed in
    };

    tcLineTally(const tcReportFilter& filter, bool keepRuns) : filter(filter), keepRuns(keepRuns) {}

    void add(const tsRunIn& run);
    // Fills the report's run counts, yields, total, retests, board runs and wear.
    void fill(tcResultsReport& report) const;

private:
    struct tsBoard
    {
        int part = 0;
        qint64 serial = 0;
        int group[eGroupings] = {};
        bool counted = false;  // its first run is one the filter selects
        bool firstPassed = false;
        bool lastPassed = false;
        int runs = 0;
        int passes = 0;
        QVarLengthArray<int, 2> stations;
        QVector<int> runRows;
    };
    struct tsNames
    {
        QHash<QString, int> ids;
        QStringList names;
        int id(const QString& name);
    };
    using tWearTally = QHash<QPair<qint64, int>, int>;

    QVector<tcResultsReport::tsYield> yields(int grouping) const;
    void fillRetests(tcResultsReport& report) const;
    void fillWear(tcResultsReport& report) const;
    QVector<int> stationRanks() const;
    static void countWear(tWearTally& tally, qint64 serial, int station, int insertions);

    const tcReportFilter filter;
    const bool keepRuns;
    tsNames names[eGroupings];
    QHash<QPair<int, qint64>, int> boardIndex;
    QVector<tsBoard> boards;
    QVector<tcResultsReport::tsRun> runs;
    tWearTally mainWear;
    tWearTally cardWear;
    int selectedRuns = 0;
    int failedRuns = 0;
    bool operatorSeen = false;
    QString firstDay;
    QString lastDay;
};
