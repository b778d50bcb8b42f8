#pragma once
#include "tcrunrecord.h"
#include <QHash>
#include <QRandomGenerator>
#include <QString>
#include <QVector>

// A production line's month made up from a seed: three stations (the first
// named by its setting, the others known by their address only), two part
// numbers whose serial numbers overlap, boards that fail and are tested
// again on later days and at other stations, a lost console that repeats
// one code in a run, and board codes whose texts vary. The same seed makes
// the same runs, oldest first, as a station's results file, a folder of
// summary files or (through the forwarder) a server would hold them.
class SyntheticLine
{
public:
    struct tsShape
    {
        quint32 seed = 1;
        int days = 30;
        int newBoardsPerDay = 12;
        QDate firstDay = QDate(2026, 11, 2);
    };

    explicit SyntheticLine(const tsShape& shape);

    const QVector<tcRunRecord>& runs() const { return all; }

    // Through the station's own store, one run after the other.
    bool writeResultsFile(const QString& file, QString* error) const;
    // One summary file per work order, station and day, as the panel
    // appends them, under `folder`.
    bool writeSummaryFolder(const QString& folder, QString* error) const;

    static const QStringList cStations;      // their addresses
    static const QStringList cStationNames;  // empty: no name set
    static const QStringList cParts;
    static const QStringList cSections;

private:
    struct tsBoard
    {
        QString part;
        int serial = 0;
        QString workOrder;
    };
    tcRunRecord runOf(const tsBoard& board, const QDateTime& start, bool passed);
    QStringList failuresOf();

    QRandomGenerator random;
    QHash<QString, int> insertions;  // per fixture board
    QVector<tcRunRecord> all;
};
