#pragma once
#include "tcrunrecord.h"
#include <QRandomGenerator>
#include <QString>
#include <QVector>
#include <optional>

// A line's month of runs with measurements, made up from a seed: three
// stations, two part numbers, five measurements per run (two rails with
// both limits, one of them whose limits change half-way, an offset that
// reads below zero, a current with only a high limit, a temperature with
// none), some values outside their limits, and runs of each mode (and a
// few with an empty mode, as a writer that knew no modes left them).
// Failed boards are tested again a day or two later.
class MeasureLine
{
public:
    struct tsValue
    {
        QString name;
        QString unit;
        double value = 0;
        std::optional<double> low;
        std::optional<double> high;
        QString outcome;  // "pass", "fail", "none"
    };
    struct tsRun
    {
        tcRunRecord record;
        QString mode;  // as stored: "production", "engineering", "simulation" or ""
        QVector<tsValue> values;
    };
    struct tsShape
    {
        quint32 seed = 1;
        int days = 30;
        int boardsPerDay = 12;
        QDate firstDay = QDate(2026, 11, 2);
        int measures = 5;  // the first `measures` of the five
    };

    explicit MeasureLine(const tsShape& shape);
    const QVector<tsRun>& runs() const { return all; }

    // Through the station's store, the mode and measurements put in beside
    // each run's row as the schema keeps them.
    bool writeResultsFile(const QString& file, QString* error) const;
    // Every run of a results file copied into the server's tables, as the
    // forwarder copies a run.
    static bool copyToServer(const QString& file, const QString& setting, QString* error);

    // The mode a run counts as: an empty one is production.
    static QString countedMode(const tsRun& run);

    static const QStringList cStations;
    static const QStringList cStationNames;
    static const QStringList cParts;

private:
    tsRun runOf(int part, int serial, const QDateTime& start, int day);
    double normal(double mean, double sd);

    QRandomGenerator random;
    int measures = 5;
    QVector<tsRun> all;
};
