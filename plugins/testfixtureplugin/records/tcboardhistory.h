#pragma once
#include <QDateTime>
#include <QSqlQuery>
#include <QString>
#include <QVector>

// One earlier run of a board, as the results tables keep it.
struct tcBoardRun
{
    QString runId;
    QString station;      // hardware address
    QString stationName;  // may be empty
    QDateTime endTime;
    bool passed = false;
    QString failureCodes;  // "ERR... ERR... "
    QString firstFailure;  // the run's first failure text, empty when it passed

    // The station as people know it: its name, else its address.
    QString stationShown() const { return stationName.isEmpty() ? station : stationName; }
    QString firstCode() const;
};

// The runs a board (its part number and serial number) has had so far, from
// a station's results file, the line's server or both. No widgets: the
// panel's history line and the retest limit read it.
class tcBoardHistory
{
public:
    // The board's runs in a station's results file; a missing file has none.
    // Opened read-only and never made or changed. False with a reason when
    // the file cannot be read.
    static bool readLocal(const QString& file, int serial, const QString& partNumber, tcBoardHistory* history,
                          QString* error);
    // The statement both kinds of database answer, with `first` and
    // `second` as the placeholders of the serial number and the part number.
    static QString query(const QString& first, const QString& second);
    // One row of that statement's answer.
    static tcBoardRun runOf(const QVector<QString>& columns);

    // Takes the other's runs that this one does not have (by run id).
    void merge(const tcBoardHistory& other);

    int count() const { return runs.size(); }
    bool isEmpty() const { return runs.isEmpty(); }
    // The latest run by its end, null when none.
    const tcBoardRun* last() const;
    // The failed runs at `station` (its address), and the latest of them.
    int failedAt(const QString& station) const;
    const tcBoardRun* lastFailureAt(const QString& station) const;

    QVector<tcBoardRun> runs;
    static constexpr int cColumns = 7;
};
