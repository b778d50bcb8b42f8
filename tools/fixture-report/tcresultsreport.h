#pragma once
#include "tcrunrecord.h"
#include <QHash>
#include <QPair>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

// What a line asks of its records: read from the database with bound
// values only, grouped in memory. First-pass yield: the share of boards whose first run in the
// group passed; final yield: the share whose last run in it passed.
class tcResultsReport
{
public:
    struct tsYield
    {
        QString key;
        int runs = 0;
        int boards = 0;
        int firstPass = 0;
        int finalPass = 0;
    };
    struct tsCode
    {
        QString code;
        int count = 0;
    };
    struct tsRetest
    {
        qint64 serial = 0;
        int runs = 0;
        int passes = 0;
        bool lastPassed = false;
        QString stations;
    };
    struct tsSection
    {
        QString section;
        int runs = 0;
        qint64 medianMs = 0;
        qint64 p90Ms = 0;
    };
    struct tsWear
    {
        QString board;  // "main board" or "daughter card"
        qint64 serial = 0;
        QString station;
        int insertions = 0;
        int maximum = 0;
    };
    struct tsRun
    {
        QString start;
        QString station;
        QString workOrder;
        bool passed = false;
        QString codes;
    };

    static constexpr int cMaxInsertions = cMaxFixtureInsertions;

    bool compute(QSqlDatabase db, QString* error);
    // Every run of one serial number, oldest first.
    bool history(QSqlDatabase db, qint64 serial, QString* error);

    int totalRuns = 0;
    QVector<tsYield> byDay;
    QVector<tsYield> byWorkOrder;
    QVector<tsYield> byStation;
    QVector<tsYield> byPartNumber;
    QVector<tsCode> pareto;
    QVector<tsRetest> retests;
    QVector<tsSection> sections;
    QVector<tsWear> wear;
    QVector<tsRun> serialRuns;

private:
    struct tsBoardTally
    {
        bool firstPassed = false;
        bool lastPassed = false;
    };
    struct tsGroupTally
    {
        int runs = 0;
        QHash<qint64, tsBoardTally> boards;
    };
    using tGrouping = QHash<QString, tsGroupTally>;
    struct tsSerialTally
    {
        int runs = 0;
        int passes = 0;
        bool lastPassed = false;
        QSet<QString> stations;
    };

    using tWearTally = QHash<QPair<qint64, QString>, int>;

    bool tallyRuns(QSqlDatabase db, QVector<tGrouping>& groupings, QHash<qint64, tsSerialTally>& serials,
                   QString* error);
    static QVector<tsYield> yields(const tGrouping& grouping);
    bool collectPareto(QSqlDatabase db, QString* error);
    void collectRetests(const QHash<qint64, tsSerialTally>& serials);
    static void countWear(tWearTally& tally, qint64 serial, const QString& station, int insertions);
    void collectWear();
    bool sectionTimes(QSqlDatabase db, QString* error);
    static bool timeAtRank(QSqlDatabase db, const QString& table, const QString& section, qint64 rank, qint64* ms,
                           QString* error);
    static qint64 nearestRank(qint64 count, int percent);
    static QStringList keyOrder(const tGrouping& grouping);

    tWearTally mainWear;
    tWearTally cardWear;
};
