#include "tcrunrecovery.h"
#include "tcrecordfile.h"
#include "tcresultsstore.h"
#include "tcrunexport.h"
#include "tcrunjournal.h"
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

namespace {
const char* const cConnectionPrefix = "fixture-recovery-";
const char* const cHasRun = "SELECT 1 FROM runs WHERE run_id = ?";
const char* const cSummaryError = "Cannot write the summary record of an interrupted run: ";
const char* const cDatabaseError = "Cannot write an interrupted run into the results database: ";
const char* const cExportError = "Cannot write the export of an interrupted run: ";
// The columns that tell one run's line from another's: tag, serial number,
// start, work order and the fixture boards with their counts after the run's
// insertion. Two runs of one board in one second (a clock set back, two
// viewers) still differ in a board or a count; none of them is the verdict.
using namespace tnSummaryFormat;
const teColumn cIdentityColumns[] = {eTag, eSerial, eTime, eWorkOrder, eDaughterSerial, eDaughterInsertions,
                                     eMainSerial, eMainInsertions};

tcRunRecovery::tfStepHook stepHook;

void reachStep(const QString& step)
{
    if (stepHook)
        stepHook(step);
}

struct tsCsvRecord
{
    QStringList fields;
    bool whole = false;  // ended by a line end, not by a cut
};

// The CSV record that starts at `from`: quoted fields may hold commas,
// quotes and line ends. `text` has its line ends as line feeds.
tsCsvRecord csvRecordAt(const QString& text, int from)
{
    tsCsvRecord record;
    QString field;
    bool quoted = false;
    for (int i = from; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text.at(i + 1) == '"') {
                field += c;
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            record.fields << field;
            field.clear();
        } else if (c == '\n') {
            record.whole = true;
            break;
        } else {
            field += c;
        }
    }
    record.fields << field;
    return record;
}

// True when the file's text ends with `text` (either line end).
bool endsWith(const QString& fileName, const QString& text)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray wanted = text.toUtf8();
    // Room for a carriage return before every line feed.
    const qint64 tail = 2 * qint64(wanted.size());
    if (!file.seek(qMax<qint64>(0, file.size() - tail)))
        return false;
    return QString::fromUtf8(file.readAll()).replace("\r\n", "\n").endsWith(text);
}

// Closes a status log with `text` unless it ends with it already: a recovery
// killed after the close and started again closes it once.
void closeOnce(const QString& fileName, const QString& text)
{
    if (fileName.isEmpty() || text.isEmpty() || endsWith(fileName, text))
        return;
    reachStep(tcRunRecovery::cStatusClosingStep);
    tnRecordFile::appendRecord(fileName, text);
}

bool sameRun(const tsCsvRecord& a, const tsCsvRecord& b)
{
    if (a.fields.size() != cColumnCount || b.fields.size() != cColumnCount)
        return false;
    for (const int column : cIdentityColumns) {
        if (a.fields.at(column) != b.fields.at(column))
            return false;
    }
    return true;
}
} // namespace

tcRunRecovery::tcRunRecovery(const QString& journalFolder, const QString& databaseFile, const tsTexts& texts)
    : folder(journalFolder), database(databaseFile), texts(texts)
{
}

int tcRunRecovery::recoverAll()
{
    int recovered = 0;
    for (const QString& journal : tcRunJournal::journalsIn(folder))
        recovered += recover(journal) ? 1 : 0;
    return recovered;
}

bool tcRunRecovery::recover(const QString& journalFile)
{
    tcRunJournal journal;
    if (!journal.adopt(journalFile))
        return false;
    tcRunJournal::tsState state = tcRunJournal::read(journalFile);
    if (!state.started) {
        // Killed before its first event was whole: the run made no file yet.
        journal.close(true);
        return false;
    }
    tcRunRecord& record = state.record;
    // Found by the run's identity, whatever else the line says and wherever
    // other viewers' lines put it.
    const QStringList inFile = summaryLineOf(record.summaryFile, record.summaryRecord());
    const bool inSummary = !inFile.isEmpty();
    // The database the run was to go to; a start that knows none (a fresh
    // station whose log path was never saved) still completes it there.
    const QString runDatabase = state.databaseFile.isEmpty() ? database : state.databaseFile;
    const bool inDatabase = runDatabase.isEmpty() || databaseHas(runDatabase, record.runId);
    // Journals of earlier versions name no export: none is owed. A write
    // killed midway left only its temporary file, never the name.
    tcRunExport::removeTemporaries(record.exportFile);
    const bool exported = record.exportFile.isEmpty() || tcRunExport::exists(record.exportFile);
    if (!state.finished && !state.interrupted && inSummary) {
        // The run ended and appended its line, though its journal lost the
        // verdict: the line says what the operator saw.
        takeVerdict(inFile, state);
    }
    if (!state.finished && !state.interrupted) {
        // Noted first: a kill from here on must not add a second failure.
        const QDateTime end = state.lastEvent.isValid() ? state.lastEvent : record.startTime;
        journal.noteInterrupted(texts.failure, end);
        record.failures << texts.failure;
        record.passed = false;
        record.endTime = end;
        state.interrupted = true;
    }
    if (state.interrupted) {
        if (texts.statusClosing)
            closeOnce(record.statusLogFile, texts.statusClosing(record));
    } else if (!(inSummary && inDatabase && exported)) {
        // The operator saw its verdict: the run keeps it.
        if (!state.completedAfterRestart)
            journal.noteCompletedAfterRestart();
        closeOnce(record.statusLogFile, texts.completedClosing);
    }
    bool wrote = false;
    if (!inSummary) {
        // The line the run meant to append, when it got as far as noting it.
        const QString line = state.summaryPlanned && !state.interrupted ? state.summaryLine : record.summaryRecord();
        reachStep(cSummaryStep);
        if (tnRecordFile::appendRecord(record.summaryFile, line) != tnRecordFile::eAppended) {
            trouble << cSummaryError + record.summaryFile;
            return false;
        }
        wrote = true;
    }
    // Written once: a run that has its export keeps it as it is.
    bool exportOwed = false;
    if (!exported) {
        reachStep(cExportStep);
        if (tcRunExport(record).write(record.exportFile) == tcRunExport::eWritten) {
            wrote = true;
        } else {
            // The run goes into the database all the same; its journal stays
            // for the next start to write the export.
            trouble << cExportError + record.exportFile;
            exportOwed = true;
        }
    }
    if (!inDatabase) {
        reachStep(cDatabaseStep);
        tcResultsStore store(runDatabase);
        const tcResultsStore::teOutcome outcome = store.store(record);
        if (outcome != tcResultsStore::eStored && outcome != tcResultsStore::eStoredAnew) {
            trouble << cDatabaseError + runDatabase + ": " + store.lastError();
            return wrote;
        }
        wrote = true;
    }
    journal.close(!exportOwed);
    return wrote;
}

void tcRunRecovery::takeVerdict(const QStringList& line, tcRunJournal::tsState& state)
{
    tcRunRecord& record = state.record;
    state.finished = true;
    record.passed = line.at(eResult) == cPassedText;
    record.scriptVersion = line.at(eScriptVersion);
    record.endTime = state.lastEvent.isValid() ? state.lastEvent : record.startTime;
    // Failures the journal missed are known by their codes alone.
    const QStringList known = record.failureCodeList();
    for (const QString& code : line.at(eCodes).split(' ', Qt::SkipEmptyParts)) {
        if (!known.contains(code))
            record.failures << code;
    }
}

void tcRunRecovery::setStepHook(const tfStepHook& hook)
{
    stepHook = hook;
}

bool tcRunRecovery::summaryHolds(const QString& summaryFile, const QString& line)
{
    return !summaryLineOf(summaryFile, line).isEmpty();
}

QStringList tcRunRecovery::summaryLineOf(const QString& summaryFile, const QString& line)
{
    QFile file(summaryFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const tsCsvRecord wanted = csvRecordAt(line, 0);
    // The platform may end lines with a carriage return too.
    const QString text = QString::fromUtf8(file.readAll()).replace("\r\n", "\n");
    // Read from every line's start: a line cut by a kill inside a quoted
    // field must not swallow the lines after it. Only a whole line counts.
    for (int at = 0; at < text.size();) {
        const tsCsvRecord found = csvRecordAt(text, at);
        if (found.whole && sameRun(found, wanted))
            return found.fields;
        const int end = text.indexOf('\n', at);
        if (end < 0)
            break;
        at = end + 1;
    }
    return {};
}

bool tcRunRecovery::databaseHas(const QString& databaseFile, const QUuid& runId)
{
    if (!QFile::exists(databaseFile))
        return false;
    const QString connection = cConnectionPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool has = false;
    {
        QString error;
        if (tcResultsStore::openDatabase(databaseFile, connection, &error)) {
            QSqlQuery query(QSqlDatabase::database(connection, false));
            query.prepare(cHasRun);
            query.addBindValue(runId.toString(QUuid::WithoutBraces));
            has = query.exec() && query.next();
        }
    }
    QSqlDatabase::database(connection, false).close();
    QSqlDatabase::removeDatabase(connection);
    return has;
}
