#include "tcrunrecorder.h"
#include "errorcodes.h"
#include "tcrecordfile.h"
#include "tcresultsforwarder.h"
#include "tcresultsstore.h"
#include "tcrunexport.h"
#include "tcrunrecovery.h"
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace {
const QString cStatusLogError = "Cannot open connection log: ";
const QString cConsoleLogError = "Cannot open console log: ";
const QString cSummaryLogError = "Cannot open summary log: ";
const QString cWriteError = "Cannot write log file: ";
// Longer than the version pattern's fixed text: the start of a mention cut
// at the end of one piece of console text is kept for the next.
constexpr int cVersionScanKeep = 64;
const char* const cDatabaseWriteError = "Cannot write results database: ";
const char* const cExportWriteError = "Cannot write run export: ";
// The live copies are a safety net: their trouble goes to the warning stream,
// the operator hears of a file only when its final write fails.
const char* const cLiveOpenWarning = "Cannot keep the run's log file as it goes:";
const char* const cLiveWriteWarning = "Stopped keeping the run's log file as it goes:";
// Part numbers and board texts may carry any character; keep them intact.
const char* const cFileCodec = "UTF-8";
const char* const cMovedAside = "The results database was damaged. It was moved to %1 and a new one was started; "
                                "this run's files and summary record are complete. %2";
const char* const cAsideUnsent = "%1 runs in it were not yet sent to the results server; those that can be read "
                                 "are sent from the new one at the next start.";
const char* const cAsideUnreadable = "Its runs not yet sent to the results server cannot be read or counted.";
const char* const cUnreachableText = "The results server cannot be reached. Testing goes on; the runs are kept "
                                     "on this station and sent when the server is back.";
const char* const cReachableText = "The results server can be reached again; the waiting runs are being sent.";
const char* const cRefusedText = "The results server refuses this station: %1. Testing goes on; the runs are kept "
                                 "on this station.";
const char* const cSetAsideText = "The results server refused run %1: %2. It is kept on this station, set aside; "
                                  "the other runs are sent.";
// A run's names are free within this many copies, or the folder is not one
// the station can use.
constexpr int cMaxCopies = 3600;
// Between a taken name's stamp and its extension: `…-10-20-30_2.log`.
const char* const cCopySeparator = "_";
const char* const cRecoveryWarning = "Interrupted run not fully recorded:";
const char* const cStepsBeforeInterruption = "Steps recorded before the interruption: %1\n";
const char* const cInterruptedStep = "    %1. %2: %3\n";
// Closes the status log of a run that had its verdict when the viewer ended.
const char* const cCompletedAfterRestart = "\nThe records of this run were completed after a restart of the viewer.\n";
// By teTestResult value.
const char* const cResultNames[] = {"Pass", "Fail", "No verdict", "Cancelled"};

bool nameTaken(const QString& fileName)
{
    // A link that leads nowhere still holds its name.
    const QFileInfo info(fileName);
    return !fileName.isEmpty() && (info.exists() || info.isSymLink());
}

// The name of a run's `copy`-th file of that name (1: the name itself).
QString copyName(const QString& name, const QString& extension, int copy)
{
    if (copy <= 1 || name.isEmpty())
        return name;
    const QString stem = extension.isEmpty() ? name : name.chopped(extension.size());
    return stem + cCopySeparator + QString::number(copy) + extension;
}

// What closes the status log of a run found without an end.
QString interruptedClosing(const tcRunRecord& record)
{
    QString text = "\n" + errorText(eRunInterrupted) + "\n" + QString(cStepsBeforeInterruption).arg(record.steps.size());
    for (const tcStepRecord& step : record.steps) {
        const int result = qBound(0, step.result, int(std::size(cResultNames)) - 1);
        text += QString(cInterruptedStep).arg(QString::number(step.position), step.section, cResultNames[result]);
    }
    return text;
}
// ---- lost console, restarted board ----
// Each step that needed the console reports its loss, or the board's
// restart: the run had it once, and its records say so once.
bool isOncePerRun(const QString& failure)
{
    for (const teErrorCode code : {eConsoleLost, eBoardRestarted}) {
        if (failure.startsWith(errorCode(code) + QLatin1Char(' ')))
            return true;
    }
    return false;
}
// ---- end lost console, restarted board ----
} // namespace

tcRunRecorder::tcRunRecorder(QObject* parent) : QObject(parent)
{
}

tcRunRecorder::~tcRunRecorder()
{
    stopForwarding();
}

QDateTime tcRunRecorder::plan(const tcRunRecord& record)
{
    // What the panes show from now on is the new run's.
    closeLiveLogs();
    planned = record;
    named = record;
    planning = true;
    for (plannedCopy = 1; plannedCopy < cMaxCopies && anyNameTaken(planned);)
        nameCopy(planned, named, ++plannedCopy);
    return planned.startTime;
}

void tcRunRecorder::start(const QString& statusSoFar)
{
    current = planned;
    journalTroubleTold = false;
    summaryAppended = false;
    exportWritten = false;
    planning = false;
    planned = tcRunRecord();
    versionScan.clear();
    claimFileNames();
    consoleLog = liveConsoleLog ? eConsoleLogWhole : eConsoleLogNotMade;
    appendLive(liveStatusLog, statusSoFar);
    // From here on a crash leaves the run to be recorded at the next start.
    journal.begin(journalFolder, current, journalDatabase);
    for (const QString& failure : qAsConst(current.failures))
        journal.noteFailure(failure);
    tellJournalTrouble();
}

void tcRunRecorder::tellJournalTrouble()
{
    // Once a run: the run goes on, and its records are written at its end.
    if (journalTroubleTold || !journal.hasFailed())
        return;
    journalTroubleTold = true;
    emit recordNotice(journal.failure());
}

void tcRunRecorder::abandon()
{
    planning = false;
    planned = tcRunRecord();
}

void tcRunRecorder::begin(const tcRunRecord& record)
{
    plan(record);
    start(QString());
}

void tcRunRecorder::setInsertions(int daughterCard, int mainBoard)
{
    current.session.daughterCardInsertions = daughterCard;
    current.session.mainBoardInsertions = mainBoard;
    journal.noteInsertions(daughterCard, mainBoard);
    tellJournalTrouble();
}

void tcRunRecorder::setRetestOverride(bool overridden)
{
    if (planning) {
        planned.retestOverride = overridden;
        return;
    }
    current.retestOverride = overridden;
    journal.noteRetestOverride(overridden);
    tellJournalTrouble();
}

void tcRunRecorder::addFailure(const QString& text)
{
    // It goes into the status log's list, the summary record and the results
    // database: none of them may take a line end from outside.
    const QString failure = visibleText(text.trimmed());
    // One that comes while a run is about to start is that run's, never
    // the last run's.
    tcRunRecord& record = planning ? planned : current;
    // ---- lost console, restarted board ----
    if (isOncePerRun(failure) && record.failures.contains(failure))
        return;
    // ---- end lost console, restarted board ----
    record.failures << failure;
    if (!planning) {
        journal.noteFailure(failure);
        tellJournalTrouble();
    }
}

void tcRunRecorder::addStep(const QString& section, teTestResult result, qint64 durationMs)
{
    tcStepRecord step;
    step.section = section;
    step.position = current.steps.size() + 1;
    step.result = int(result);
    step.durationMs = durationMs;
    // It is recorded as it ends.
    step.startTime = QDateTime::currentDateTime().addMSecs(-durationMs);
    current.steps << step;
    journal.noteStep(step);
    tellJournalTrouble();
}

void tcRunRecorder::addMeasurement(const tcMeasureRecord& measurement)
{
    current.measurements << measurement;
    journal.noteMeasurement(measurement);
    tellJournalTrouble();
}

void tcRunRecorder::appendStatus(const QString& text)
{
    appendLive(liveStatusLog, text);
}

void tcRunRecorder::appendConsole(const QString& text)
{
    if (liveConsoleLog && !appendLive(liveConsoleLog, text))
        consoleLog = eConsoleLogWriteFailed;
    scanForScriptVersion(text, false);
}

void tcRunRecorder::scanForScriptVersion(const QString& text, bool atEnd)
{
    // Only while a run goes, and only the first mention counts: as the
    // pattern would find it in the run's whole console text, which is not
    // kept. A match at the end of what came may have more digits to come.
    if (!current.scriptVersion.isEmpty() || current.endTime.isValid())
        return;
    versionScan += text;
    const QRegularExpressionMatch match = scriptVersionRegex.match(versionScan);
    if (match.hasMatch() && (atEnd || match.capturedEnd(0) < versionScan.size())) {
        current.scriptVersion = match.captured(1);
        versionScan.clear();
        return;
    }
    if (match.hasMatch())
        versionScan.remove(0, match.capturedStart(0));
    else
        versionScan = versionScan.right(cVersionScanKeep);
}

void tcRunRecorder::claimFileNames()
{
    closeLiveLogs();
    for (int copy = plannedCopy; copy <= cMaxCopies; ++copy) {
        nameCopy(current, named, copy);
        if (!anyNameTaken(current)) {
            bool taken = false;
            liveStatusLog = openLiveLog(current.statusLogFile, &taken);
            if (!taken)
                liveConsoleLog = openLiveLog(current.consoleLogFile, &taken);
            if (!taken)
                return;
            // Another viewer took a name between the look and the create.
            if (liveStatusLog)
                static_cast<QFile*>(liveStatusLog)->remove();
            closeLiveLogs();
        }
    }
}

bool tcRunRecorder::anyNameTaken(const tcRunRecord& record)
{
    return nameTaken(record.statusLogFile) || nameTaken(record.consoleLogFile) || nameTaken(record.imageFileName(true))
           || nameTaken(record.exportFile);
}

void tcRunRecorder::nameCopy(tcRunRecord& record, const tcRunRecord& first, int copy)
{
    record.statusLogFile = copyName(first.statusLogFile, tnSummaryFormat::cLogExtension, copy);
    record.consoleLogFile = copyName(first.consoleLogFile, tnSummaryFormat::cLogExtension, copy);
    record.imageFile = copyName(first.imageFile, QString(), copy);
    record.exportFile = copyName(first.exportFile, tnSummaryFormat::cExportExtension, copy);
}

QIODevice* tcRunRecorder::openLiveLog(const QString& fileName, bool* taken)
{
    if (fileName.isEmpty())
        return nullptr;
    // Unbuffered: every append is in the file the moment it returns, so a
    // killed host loses nothing it had shown. One open per run, not per line.
    // Created, never opened over: a file of that name is another run's.
    auto* file = new QFile(fileName, this);
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        if (taken)
            *taken = nameTaken(fileName);
        qWarning() << cLiveOpenWarning << fileName << file->errorString();
        delete file;
        return nullptr;
    }
    return file;
}

bool tcRunRecorder::appendLive(QIODevice*& file, const QString& text)
{
    if (!file || text.isEmpty())
        return true;
    const QByteArray bytes = text.toUtf8();
    if (file->write(bytes) == bytes.size())
        return true;
    // A full disk is not retried for every line; the end of the run reports.
    qWarning() << cLiveWriteWarning << file->errorString();
    delete file;
    file = nullptr;
    return false;
}

void tcRunRecorder::closeLiveLogs()
{
    delete liveStatusLog;
    liveStatusLog = nullptr;
    delete liveConsoleLog;
    liveConsoleLog = nullptr;
}

void tcRunRecorder::finish(bool passed)
{
    scanForScriptVersion(QString(), true);
    versionScan.clear();
    current.passed = passed;
    current.endTime = QDateTime::currentDateTime();
    journal.noteFinish(current);
    tellJournalTrouble();
}

void tcRunRecorder::writeLogFiles(const QString& statusText)
{
    closeLiveLogs();
    writeTextFile(current.statusLogFile, statusText, cStatusLogError);
    // A folder deleted under the run took the file with it.
    if (consoleLog == eConsoleLogNotMade || !QFileInfo::exists(current.consoleLogFile))
        emit writeFailed(cConsoleLogError + current.consoleLogFile);
    else if (consoleLog == eConsoleLogWriteFailed)
        emit writeFailed(cWriteError + current.consoleLogFile);
}

bool tcRunRecorder::writeTextFile(const QString& fileName, const QString& text, const QString& openError)
{
    QFile file(fileName);
    if (fileName.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        emit writeFailed(openError + fileName);
        return false;
    }
    QTextStream stream(&file);
    stream.setCodec(cFileCodec);
    stream << text;
    stream.flush();
    // A full or vanished disk must not pass for a written record.
    if (stream.status() != QTextStream::Ok || file.error() != QFileDevice::NoError) {
        emit writeFailed(cWriteError + fileName);
        return false;
    }
    return true;
}

void tcRunRecorder::writeSummaryRecord(bool passed)
{
    tcRunRecord line = current;
    line.passed = passed;
    const QString fileName = current.summaryFile;
    // Noted first: the next start finds whether the line got in.
    journal.noteSummary(line.summaryRecord());
    tellJournalTrouble();
    summaryAppended = false;
    switch (tnRecordFile::appendRecord(fileName, line.summaryRecord())) {
    case tnRecordFile::eOpenFailed:
        emit writeFailed(cSummaryLogError + fileName);
        break;
    case tnRecordFile::eWriteFailed:
        emit writeFailed(cWriteError + fileName);
        break;
    case tnRecordFile::eAppended:
        summaryAppended = true;
        break;
    }
}

void tcRunRecorder::writeExport()
{
    // A run with no folder for its files has no name for it either, and
    // nothing to complete later: its other files are reported already.
    exportWritten = current.exportFile.isEmpty();
    if (exportWritten)
        return;
    if (tcRunExport(current).write(current.exportFile) == tcRunExport::eWritten)
        exportWritten = true;
    else
        emit writeFailed(cExportWriteError + current.exportFile);
}

void tcRunRecorder::storeResults(const QString& databaseFile, const tcResultsServer& server)
{
    if (databaseFile.isEmpty()) {
        // With no database the summary line ends the run's records; a line
        // that failed is written from the journal at the next start.
        if (journal.summaryPlanned())
            journal.close(summaryAppended && exportWritten);
        return;
    }
    if (!resultsStore || resultsStore->fileName() != databaseFile)
        resultsStore = std::make_unique<tcResultsStore>(databaseFile);
    switch (resultsStore->store(current)) {
    case tcResultsStore::eStored:
        break;
    case tcResultsStore::eStoredAnew: {
        const int unsent = resultsStore->unsentInMovedAside();
        const QString aside = unsent < 0 ? QString(cAsideUnreadable) : QString(cAsideUnsent).arg(unsent);
        qWarning().noquote() << "results database damaged, moved aside:" << resultsStore->movedAsideTo() << aside;
        emit databaseReplaced(QString(cMovedAside).arg(resultsStore->movedAsideTo(), aside));
        break;
    }
    case tcResultsStore::eDiskFull:
    case tcResultsStore::eFailed:
        qWarning().noquote() << cDatabaseWriteError << databaseFile << resultsStore->lastError();
        emit writeFailed(cDatabaseWriteError + databaseFile);
        // The journal stays: the next start puts the run in the database.
        return;
    }
    // The row is on the disk (its commit is synced); a summary line or an
    // export that failed keeps the journal for the next start to write it.
    journal.close(summaryAppended && exportWritten);
    forwardResults(databaseFile, server);
}

void tcRunRecorder::forwardResults(const QString& databaseFile, const tcResultsServer& server)
{
    if (databaseFile.isEmpty() || !server.isSet() || !QFile::exists(databaseFile)) {
        stopForwarding();
        return;
    }
    if (resultsForwarder && resultsForwarder->localFile() == databaseFile) {
        resultsForwarder->forwardNow();
        return;
    }
    for (const QString& problem : server.problems())
        qWarning().noquote() << problem;
    stopForwarding();
    resultsForwarder = new tcResultsForwarder(databaseFile, server, this);
    connectForwarder();
    emit forwarderStarted(resultsForwarder);
}

void tcRunRecorder::connectForwarder()
{
    connect(resultsForwarder, &tcResultsForwarder::serverUnreachable, this,
            [this] { emit serverNotice(cUnreachableText); });
    connect(resultsForwarder, &tcResultsForwarder::serverReachable, this,
            [this] { emit serverNotice(cReachableText); });
    connect(resultsForwarder, &tcResultsForwarder::serverRefused, this,
            [this](const QString& reason) { emit serverNotice(QString(cRefusedText).arg(reason)); });
    connect(resultsForwarder, &tcResultsForwarder::runSetAside, this, [this](const QString& run, const QString& reason) {
        emit serverNotice(QString(cSetAsideText).arg(run, reason));
    });
}

void tcRunRecorder::stopForwarding()
{
    delete resultsForwarder;
}

int tcRunRecorder::recoverInterrupted(const QString& folder, const QString& databaseFile)
{
    tcRunRecovery recovery(folder, databaseFile,
                           {errorText(eRunInterrupted), &interruptedClosing, cCompletedAfterRestart});
    const int recovered = recovery.recoverAll();
    for (const QString& problem : recovery.problems())
        qWarning().noquote() << cRecoveryWarning << problem;
    return recovered;
}
