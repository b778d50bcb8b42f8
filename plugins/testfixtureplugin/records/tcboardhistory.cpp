/*
 * Reads a board's earlier runs from a station's SQLite results file and answers questions about
 * them. Each read uses its own read-only connection under a unique name, which is removed once the
 * read is done. Each answered row becomes a tcBoardRun through runOf(), which expects the seven
 * columns in the statement's order. merge() adds runs from another history by run id. last(),
 * failedAt() and lastFailureAt() then search the gathered list by end time and by station address.
 */
#include "tcboardhistory.h"
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QUuid>
#include <QVariant>
#include <algorithm>

namespace {
const char* const cDriver = "QSQLITE";
const char* const cConnectionPrefix = "board-history-";
// A reader never waits long for the store's commit.
const char* const cReadOnly = "QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=20";
// The seventh column is the run's failure text with the lowest position, or empty when it has
// none; %1 stands for the serial number and %2 for the part number.
const char* const cQuery =
    "SELECT r.run_id, r.station, r.station_name, r.end_time, r.passed, r.failure_codes,"
    " COALESCE((SELECT f.text FROM failures f WHERE f.run_id = r.run_id ORDER BY f.position LIMIT 1), '')"
    " FROM runs r WHERE r.serial_number = %1 AND r.part_number = %2";
const QChar cCodeSeparator(' ');

// Appends one run per answered row; on a prepare, exec or stepping error it returns false with the
// driver's text, and rows appended before a stepping error stay in history.
bool readRows(QSqlDatabase& db, int serial, const QString& partNumber, tcBoardHistory* history, QString* error)
{
    QSqlQuery rows(db);
    rows.setForwardOnly(true);
    // Both placeholders become "?", so the bind order below must match: serial number first, then
    // part number.
    if (!rows.prepare(tcBoardHistory::query("?", "?"))) {
        *error = rows.lastError().text();
        return false;
    }
    rows.addBindValue(serial);
    rows.addBindValue(partNumber);
    if (!rows.exec()) {
        *error = rows.lastError().text();
        return false;
    }
    while (rows.next()) {
        QVector<QString> columns;
        // Every column is read as text, whatever its stored type; runOf() turns them into typed
        // fields.
        for (int i = 0; i < tcBoardHistory::cColumns; ++i)
            columns << rows.value(i).toString();
        history->runs << tcBoardHistory::runOf(columns);
    }
    // next() returns false both at the end and on an error, and only lastError() tells the two
    // apart.
    if (rows.lastError().isValid()) {
        *error = rows.lastError().text();
        return false;
    }
    return true;
}
} // namespace

QString tcBoardRun::firstCode() const
{
    // SectionSkipEmpty skips leading and doubled spaces, so " E1  E2 " gives "E1", and an empty
    // string gives an empty code.
    return failureCodes.section(cCodeSeparator, 0, 0, QString::SectionSkipEmpty);
}

bool tcBoardHistory::readLocal(const QString& file, int serial, const QString& partNumber, tcBoardHistory* history,
                               QString* error)
{
    *history = tcBoardHistory();
    // history was reset above, so an empty path or a missing file leaves it with no runs and
    // reports success.
    if (file.isEmpty() || !QFileInfo::exists(file))
        return true;
    // A fresh name keeps this read from clashing with any other connection registered with Qt.
    const QString name = cConnectionPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = false;
    {
        // The block ends the handle's life before removeDatabase(), which expects no handle to the
        // connection to be left.
        QSqlDatabase db = QSqlDatabase::addDatabase(cDriver, name);
        db.setDatabaseName(file);
        db.setConnectOptions(cReadOnly);
        if (db.open())
            ok = readRows(db, serial, partNumber, history, error);
        else
            *error = db.lastError().text();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

QString tcBoardHistory::query(const QString& first, const QString& second)
{
    return QString(cQuery).arg(first, second);
}

tcBoardRun tcBoardHistory::runOf(const QVector<QString>& columns)
{
    tcBoardRun run;
    // A short row gives a default run: empty id, invalid end time, not passed.
    if (columns.size() < cColumns)
        return run;
    run.runId = columns[0];
    run.station = columns[1];
    run.stationName = columns[2];
    run.endTime = QDateTime::fromString(columns[3], Qt::ISODateWithMs);
    // SQLite answers 1, the server's driver or libpq may answer "t".
    run.passed = columns[4] == "1" || columns[4] == "t" || columns[4] == "true";
    run.failureCodes = columns[5];
    run.firstFailure = columns[6];
    return run;
}

void tcBoardHistory::merge(const tcBoardHistory& other)
{
    for (const tcBoardRun& run : other.runs) {
        // Checked against the list as it grows, so a run id that appears twice in `other` is taken
        // only once.
        const bool known = std::any_of(runs.cbegin(), runs.cend(),
                                       [&run](const tcBoardRun& mine) { return mine.runId == run.runId; });
        if (!known)
            runs << run;
    }
}

const tcBoardRun* tcBoardHistory::last() const
{
    const tcBoardRun* latest = nullptr;
    for (const tcBoardRun& run : runs) {
        // Strict comparison: among runs with equal end times, the first in the list wins.
        if (!latest || run.endTime > latest->endTime)
            latest = &run;
    }
    // Points into runs, so any change to the vector can leave it dangling.
    return latest;
}

int tcBoardHistory::failedAt(const QString& station) const
{
    // Matches the station address, never stationName.
    return int(std::count_if(runs.cbegin(), runs.cend(),
                             [&station](const tcBoardRun& run) { return !run.passed && run.station == station; }));
}

const tcBoardRun* tcBoardHistory::lastFailureAt(const QString& station) const
{
    const tcBoardRun* latest = nullptr;
    for (const tcBoardRun& run : runs) {
        if (!run.passed && run.station == station && (!latest || run.endTime > latest->endTime))
            latest = &run;
    }
    return latest;
}
