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
    const bool inSummary = state.summaryPlanned
                           && summaryHolds(record.summaryFile, state.summaryOffset, state.summaryLine);
    if (!inSummary) {
        if (!state.interrupted) {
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
        journal.noteSummary(record.summaryFile, line);
        if (tnRecordFile::appendRecord(record.summaryFile, line) != tnRecordFile::eAppended) {
            trouble << cSummaryError + record.summaryFile;
            return false;
        }
        wrote = true;
    }
    if (!database.isEmpty() && !databaseHas(database, record.runId)) {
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

bool tcRunRecovery::summaryHolds(const QString& summaryFile, qint64 offset, const QString& line)
{
    QFile file(summaryFile);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return false;
    const QByteArray expected = line.toUtf8();
    // Written in text mode: where the platform ends lines with a carriage
    // return too, each line feed of the line took one more byte.
    QByteArray found = file.read(expected.size() + 2 * (expected.count('\n') + 1));
    found.replace("\r\n", "\n");
    return found.startsWith(expected) || found.startsWith('\n' + expected);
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
