#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QVector>

// What a line asks of its records, computed in the database with bound
// values only. First-pass yield: the share of boards whose first run in the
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

    static constexpr int cMaxInsertions = 500;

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
    bool yields(QSqlDatabase db, const QString& key, QVector<tsYield>& rows, QString* error);
};
