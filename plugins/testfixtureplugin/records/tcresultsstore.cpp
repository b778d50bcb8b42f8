#include "tcresultsstore.h"
#include "tcresultsschema.h"
#include "tcasideoffer.h"
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>
#include <QVector>
#include <algorithm>

using tnResultsSchema::nonNull;

const char* const tcResultsStore::cAsideInfix = ".damaged-";

namespace {
const char* const cDriver = "QSQLITE";
const char* const cConnectionPrefix = "fixture-results-";
const char* const cAsideTimeFormat = "yyyyMMdd-HHmmss";
// A reader (the forwarder) holds the lock for a moment only.
const char* const cConnectOptions = "QSQLITE_BUSY_TIMEOUT=2000";
// SQLite result codes that decide what to do with the file.
constexpr int cSqliteIoError = 10;
constexpr int cSqliteCorrupt = 11;
constexpr int cSqliteFull = 13;
constexpr int cSqliteNotADatabase = 26;
constexpr int cPrimaryCodeMask = 0xff;

// The write-ahead log lets the forwarder read while a run is stored. The
// pragma answers with the mode it got: a file that could not be switched (a
// write or sync of it failed) says so only there.
const char* const cWriteAheadLog = "PRAGMA journal_mode=WAL";
const char* const cWriteAheadMode = "wal";
const char* const cJournalMode = "PRAGMA journal_mode";
const char* const cNoWriteAheadLog = "the results database could not be switched to its write-ahead log (journal mode "
                                     "%1): a write to its disk failed";
const QStringList cPrepare = {
    // NORMAL for readers and the forwarder's bookkeeping; the store's own
    // connection syncs each run's commit (cDurableCommits).
    "PRAGMA synchronous=NORMAL",
    "PRAGMA foreign_keys=ON",
};
// A run's journal is removed once its row is stored: the row must be on the
// disk by then, or a power cut loses both.
const char* const cDurableCommits = "PRAGMA synchronous=FULL";
// Runs not yet on the line's server, and those the server refused for their
// content, with its reason. Only the station has them.
const QStringList cCreateOutbox = {
    "CREATE TABLE IF NOT EXISTS outbox (run_id TEXT PRIMARY KEY)",
    "CREATE TABLE IF NOT EXISTS set_aside (run_id TEXT PRIMARY KEY, reason TEXT NOT NULL, set_aside_at TEXT NOT NULL)",
};
const char* const cInsertStep =
    "INSERT INTO steps (run_id, position, section, result, duration_ms) VALUES (?, ?, ?, ?, ?)";
const char* const cInsertSectionTime = "INSERT INTO section_times (run_id, section, duration_ms) VALUES (?, ?, ?)";
const char* const cInsertFailure = "INSERT INTO failures (run_id, position, code, text) VALUES (?, ?, ?, ?)";
const char* const cInsertMeasurement = "INSERT INTO measurements (%1) VALUES (%2)";
const char* const cInsertOutbox = "INSERT INTO outbox (run_id) VALUES (?)";

// Each section's time in the run, in the order the sections came.
QVector<QPair<QString, qint64>> sectionTimes(const QVector<tcStepRecord>& steps)
{
    QVector<QPair<QString, qint64>> times;
    for (const tcStepRecord& step : steps) {
        auto same = std::find_if(times.begin(), times.end(),
                                 [&step](const QPair<QString, qint64>& t) { return t.first == step.section; });
        if (same == times.end())
            times << qMakePair(step.section, qint64(step.durationMs));
        else
            same->second += step.durationMs;
    }
    return times;
}

// A run's file that was never written (a run that ended before its
// capture) is named by no row.
QVariant writtenFile(const QString& path)
{
    return nonNull(!path.isEmpty() && QFileInfo::exists(path) ? path : QString());
}

// An absent bound is NULL, never a number.
QVariant bound(const std::optional<double>& limit)
{
    return limit ? QVariant(*limit) : QVariant(QVariant::Double);
}

QString runMode(const tcRunTrace& trace)
{
    return trace.runMode.isEmpty() ? QString(tnResultsSchema::cDefaultRunMode) : trace.runMode;
}

bool isDamage(int code)
{
    return code == cSqliteCorrupt || code == cSqliteNotADatabase;
}

QString isoTime(const QDateTime& time)
{
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

// Runs a journal-mode pragma: true when the file is in its write-ahead log.
bool journalMode(QSqlDatabase& db, QString* error, int* code, const char* pragma)
{
    QSqlQuery mode(db);
    if (!mode.exec(pragma)) {
        *error = mode.lastError().text();
        if (code)
            *code = tcResultsStore::primaryCode(mode.lastError().nativeErrorCode());
        return false;
    }
    const QString got = mode.next() ? mode.value(0).toString() : QString();
    // Done with: a statement left open would hold the run's transaction.
    mode.finish();
    if (got.compare(cWriteAheadMode, Qt::CaseInsensitive) == 0)
        return true;
    *error = QString(cNoWriteAheadLog).arg(got);
    if (code)
        *code = cSqliteIoError;
    return false;
}

// Runs the prepared query, or `statement` when one is given. A statement
// that could not be prepared reports the reason of the failed prepare.
bool exec(QSqlQuery& query, QString* error, int* code, const QString& statement = QString())
{
    if (statement.isEmpty() ? query.exec() : query.exec(statement))
        return true;
    *error = query.lastError().text();
    if (code)
        *code = tcResultsStore::primaryCode(query.lastError().nativeErrorCode());
    return false;
}
bool prepare(QSqlQuery& query, const QString& statement, QString* error, int* code)
{
    if (query.prepare(statement))
        return true;
    *error = query.lastError().text();
    *code = tcResultsStore::primaryCode(query.lastError().nativeErrorCode());
    return false;
}
} // namespace

using tnResultsSchema::placeholders;

tcResultsStore::tcResultsStore(const QString& fileName)
    : file(fileName), connection(cConnectionPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

tcResultsStore::~tcResultsStore()
{
    close();
}

int tcResultsStore::primaryCode(const QString& nativeCode)
{
    return nativeCode.toInt() & cPrimaryCodeMask;
}

bool tcResultsStore::openDatabase(const QString& fileName, const QString& connectionName, QString* error,
                                  int* nativeCode)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(cDriver, connectionName);
    db.setDatabaseName(fileName);
    db.setConnectOptions(cConnectOptions);
    if (!db.open()) {
        *error = db.lastError().text();
        if (nativeCode)
            *nativeCode = primaryCode(db.lastError().nativeErrorCode());
        return false;
    }
    if (!journalMode(db, error, nativeCode, cWriteAheadLog))
        return false;
    for (const QString& statement : cPrepare) {
        QSqlQuery query(db);
        if (!exec(query, error, nativeCode, statement))
            return false;
    }
    for (const QString& statement : cCreateOutbox) {
        QSqlQuery outbox(db);
        if (!exec(outbox, error, nativeCode, statement))
            return false;
    }
    if (!tnResultsSchema::ensure(db, error)) {
        if (nativeCode)
            *nativeCode = primaryCode(db.lastError().nativeErrorCode());
        return false;
    }
    // A new file takes its mode with its first write: asked again once the
    // tables are made.
    return journalMode(db, error, nativeCode, cJournalMode);
}

bool tcResultsStore::open()
{
    if (isOpen)
        return true;
    lastCode = 0;
    isOpen = openDatabase(file, connection, &error, &lastCode);
    if (isOpen) {
        QSqlQuery durable(QSqlDatabase::database(connection, false));
        isOpen = exec(durable, &error, &lastCode, cDurableCommits);
    }
    if (!isOpen)
        close();
    return isOpen;
}

void tcResultsStore::close()
{
    isOpen = false;
    if (QSqlDatabase::contains(connection)) {
        QSqlDatabase::database(connection, false).close();
        QSqlDatabase::removeDatabase(connection);
    }
}

tcResultsStore::teOutcome tcResultsStore::store(const tcRunRecord& record)
{
    asideFile.clear();
    asideUnsent = 0;
    if (open() && write(record))
        return eStored;
    if (lastCode == cSqliteFull)
        return eDiskFull;
    if (!isDamage(lastCode))
        return eFailed;
    // The run's own files and summary record are written already; a new
    // file keeps this run and the ones after it.
    close();
    if (!moveAside())
        return eFailed;
    if (open() && write(record))
        return eStoredAnew;
    return lastCode == cSqliteFull ? eDiskFull : eFailed;
}

bool tcResultsStore::moveAside()
{
    const QString aside = file + cAsideInfix + QDateTime::currentDateTime().toString(cAsideTimeFormat);
    if (!QFile::rename(file, aside)) {
        error = "cannot move the damaged results database aside to " + aside;
        return false;
    }
    // A write-ahead log of the damaged file belongs to it, not to the new one.
    for (const char* suffix : {"-wal", "-shm"})
        QFile::rename(file + suffix, aside + suffix);
    asideFile = aside;
    asideUnsent = tcAsideOffer::unsentRuns(aside);
    return true;
}

bool tcResultsStore::write(const tcRunRecord& record)
{
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    const QString id = record.runId.toString(QUuid::WithoutBraces);
    const tcSessionSnapshot& s = record.session;
    if (!db.transaction()) {
        error = db.lastError().text();
        lastCode = primaryCode(db.lastError().nativeErrorCode());
        return false;
    }
    const QVariantList run = {
        id,
        nonNull(s.station),
        nonNull(isoTime(record.startTime)),
        nonNull(isoTime(record.endTime)),
        qint64(s.serialNumber),
        nonNull(s.partNumber),
        nonNull(s.revision),
        nonNull(s.description),
        nonNull(s.workOrder),
        nonNull(s.testName),
        qint64(s.daughterCardSerial),
        nonNull(s.daughterCardPartNumber),
        s.daughterCardInsertions,
        qint64(s.mainBoardSerial),
        nonNull(s.mainBoardPartNumber),
        s.mainBoardInsertions,
        record.passed ? 1 : 0,
        nonNull(record.failureCodes().trimmed()),
        nonNull(record.scriptVersion),
        writtenFile(record.statusLogFile),
        writtenFile(record.consoleLogFile),
        writtenFile(record.imageFileName(true)),
        writtenFile(record.summaryFile),
        nonNull(s.stationName),
        nonNull(record.operatorId),
        record.retestOverride ? 1 : 0,
        nonNull(record.trace.pluginVersion),
        nonNull(record.trace.buildId),
        nonNull(record.trace.referenceImageSha256),
        nonNull(record.trace.limitsFileSha256),
        runMode(record.trace),
        writtenFile(record.exportFile),
    };
    QSqlQuery query(db);
    bool ok = prepare(query,
                      QString("INSERT INTO runs (%1, %2, %3, %4) VALUES (%5)")
                          .arg(tnResultsSchema::cRunColumns, tnResultsSchema::cStationNameColumn,
                               tnResultsSchema::cOperatorColumns, tnResultsSchema::cTraceColumns,
                               placeholders(run.size())),
                      &error, &lastCode);
    for (const QVariant& value : run)
        query.addBindValue(value);
    ok = ok && exec(query, &error, &lastCode);
    ok = ok && prepare(query, cInsertStep, &error, &lastCode);
    if (ok) {
        for (const tcStepRecord& step : record.steps) {
            query.addBindValue(id);
            query.addBindValue(step.position);
            query.addBindValue(nonNull(step.section));
            query.addBindValue(step.result);
            query.addBindValue(step.durationMs);
            if (!(ok = exec(query, &error, &lastCode)))
                break;
        }
    }
    ok = ok && prepare(query, cInsertSectionTime, &error, &lastCode);
    if (ok) {
        for (const auto& [section, ms] : sectionTimes(record.steps)) {
            query.addBindValue(id);
            query.addBindValue(nonNull(section));
            query.addBindValue(ms);
            if (!(ok = exec(query, &error, &lastCode)))
                break;
        }
    }
    ok = ok && prepare(query, cInsertFailure, &error, &lastCode);
    if (ok) {
        for (int i = 0; i < record.failures.size() && ok; ++i) {
            query.addBindValue(id);
            query.addBindValue(i + 1);
            query.addBindValue(nonNull(tcRunRecord::failureCode(record.failures[i])));
            query.addBindValue(nonNull(record.failures[i]));
            ok = exec(query, &error, &lastCode);
        }
    }
    const QString measurementColumns = tnResultsSchema::cMeasurementColumns;
    ok = ok && prepare(query,
                       QString(cInsertMeasurement)
                           .arg(measurementColumns, placeholders(measurementColumns.count(',') + 1)),
                       &error, &lastCode);
    if (ok) {
        for (const tcMeasureRecord& m : record.measurements) {
            query.addBindValue(id);
            query.addBindValue(m.position);
            query.addBindValue(nonNull(m.name));
            query.addBindValue(m.value);
            query.addBindValue(nonNull(m.unit));
            query.addBindValue(bound(m.low));
            query.addBindValue(bound(m.high));
            query.addBindValue(nonNull(m.outcome));
            query.addBindValue(nonNull(m.limitsSource));
            if (!(ok = exec(query, &error, &lastCode)))
                break;
        }
    }
    ok = ok && prepare(query, cInsertOutbox, &error, &lastCode);
    if (ok) {
        query.addBindValue(id);
        ok = exec(query, &error, &lastCode);
    }
    if (ok && !db.commit()) {
        error = db.lastError().text();
        lastCode = primaryCode(db.lastError().nativeErrorCode());
        ok = false;
    }
    if (!ok)
        db.rollback();
    return ok;
}
