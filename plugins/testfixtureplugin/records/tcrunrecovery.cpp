#include "tcrunrecovery.h"
#include "tcrecordfile.h"
#include "tcresultsstore.h"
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
// The columns that tell one run's line from another's: tag, serial number, start.
const int cIdentityColumns[] = {0, 2, 8};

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

bool sameRun(const tsCsvRecord& a, const tsCsvRecord& b)
{
    if (a.fields.size() != tnSummaryFormat::cColumnCount || b.fields.size() != tnSummaryFormat::cColumnCount)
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
    bool wrote = false;
    const bool inSummary = state.summaryPlanned && summaryHolds(record.summaryFile, state.summaryLine);
    const bool inDatabase = database.isEmpty() || databaseHas(database, record.runId);
    if (state.finished && !state.interrupted && !state.completedAfterRestart && !(inSummary && inDatabase)) {
        // The operator saw its verdict: the run keeps it. Noted first, so a
        // kill from here on closes its status log once.
        journal.noteCompletedAfterRestart();
        if (!texts.completedClosing.isEmpty() && !record.statusLogFile.isEmpty())
            tnRecordFile::appendRecord(record.statusLogFile, texts.completedClosing);
    }
    if (!inSummary) {
        if (!state.finished && !state.interrupted) {
            // Noted first: a kill from here on must not add a second failure.
            const QDateTime end = state.lastEvent.isValid() ? state.lastEvent : record.startTime;
            journal.noteInterrupted(texts.failure, end);
            record.failures << texts.failure;
            record.passed = false;
            record.endTime = end;
            if (texts.statusClosing && !record.statusLogFile.isEmpty())
                tnRecordFile::appendRecord(record.statusLogFile, texts.statusClosing(record));
        }
        const QString line = record.summaryRecord();
        journal.noteSummary(line);
        if (tnRecordFile::appendRecord(record.summaryFile, line) != tnRecordFile::eAppended) {
            trouble << cSummaryError + record.summaryFile;
            return false;
        }
        wrote = true;
    }
    if (!inDatabase) {
        tcResultsStore store(database);
        const tcResultsStore::teOutcome outcome = store.store(record);
        if (outcome != tcResultsStore::eStored && outcome != tcResultsStore::eStoredAnew) {
            trouble << cDatabaseError + database + ": " + store.lastError();
            return wrote;
        }
        wrote = true;
    }
    journal.close(true);
    return wrote;
}

bool tcRunRecovery::summaryHolds(const QString& summaryFile, const QString& line)
{
    QFile file(summaryFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const tsCsvRecord wanted = csvRecordAt(line, 0);
    // The platform may end lines with a carriage return too.
    const QString text = QString::fromUtf8(file.readAll()).replace("\r\n", "\n");
    // Read from every line's start: a line cut by a kill inside a quoted
    // field must not swallow the lines after it. Only a whole line counts.
    for (int at = 0; at < text.size();) {
        const tsCsvRecord found = csvRecordAt(text, at);
        if (found.whole && sameRun(found, wanted))
            return true;
        const int end = text.indexOf('\n', at);
        if (end < 0)
            break;
        at = end + 1;
    }
    return false;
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
