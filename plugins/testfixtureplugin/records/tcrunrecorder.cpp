#include "tcrunrecorder.h"
#include "tcrecordfile.h"
#include "tcresultsforwarder.h"
#include "tcresultsstore.h"
#include <QDebug>
#include <QFile>
#include <QTextStream>

namespace {
const QString cStatusLogError = "Cannot open connection log: ";
const QString cConsoleLogError = "Cannot open console log: ";
const QString cSummaryLogError = "Cannot open summary log: ";
const QString cWriteError = "Cannot write log file: ";
const char* const cDatabaseWriteError = "Cannot write results database: ";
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
} // namespace

tcRunRecorder::tcRunRecorder(QObject* parent) : QObject(parent)
{
}

tcRunRecorder::~tcRunRecorder()
{
    stopForwarding();
}

void tcRunRecorder::begin(const tcRunRecord& record)
{
    current = record;
    openLiveLogs();
}

void tcRunRecorder::setInsertions(int daughterCard, int mainBoard)
{
    current.session.daughterCardInsertions = daughterCard;
    current.session.mainBoardInsertions = mainBoard;
}

void tcRunRecorder::addFailure(const QString& text)
{
    // It goes into the status log's list, the summary record and the results
    // database: none of them may take a line end from outside.
    current.failures << visibleText(text.trimmed());
}

void tcRunRecorder::addStep(const QString& section, teTestResult result, qint64 durationMs)
{
    tcStepRecord step;
    step.section = section;
    step.position = current.steps.size() + 1;
    step.result = int(result);
    step.durationMs = durationMs;
    current.steps << step;
}

void tcRunRecorder::appendStatus(const QString& text)
{
    appendLive(liveStatusLog, text);
}

void tcRunRecorder::appendConsole(const QString& text)
{
    appendLive(liveConsoleLog, text);
}

void tcRunRecorder::openLiveLogs()
{
    closeLiveLogs();
    liveStatusLog = openLiveLog(current.statusLogFile);
    liveConsoleLog = openLiveLog(current.consoleLogFile);
}

QIODevice* tcRunRecorder::openLiveLog(const QString& fileName)
{
    if (fileName.isEmpty())
        return nullptr;
    // Unbuffered: every append is in the file the moment it returns, so a
    // killed host loses nothing it had shown. One open per run, not per line.
    auto* file = new QFile(fileName, this);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        qWarning() << cLiveOpenWarning << fileName << file->errorString();
        delete file;
        return nullptr;
    }
    return file;
}

void tcRunRecorder::appendLive(QIODevice*& file, const QString& text)
{
    if (!file || text.isEmpty())
        return;
    const QByteArray bytes = text.toUtf8();
    if (file->write(bytes) == bytes.size())
        return;
    // A full disk is not retried for every line; the final write reports.
    qWarning() << cLiveWriteWarning << file->errorString();
    delete file;
    file = nullptr;
}

void tcRunRecorder::closeLiveLogs()
{
    delete liveStatusLog;
    liveStatusLog = nullptr;
    delete liveConsoleLog;
    liveConsoleLog = nullptr;
}

void tcRunRecorder::finish(bool passed, const QString& consoleText)
{
    current.passed = passed;
    current.endTime = QDateTime::currentDateTime();
    current.scriptVersion = scriptVersionRegex.match(consoleText).captured(1);
}

void tcRunRecorder::writeLogFiles(const QString& statusText, const QString& consoleText)
{
    closeLiveLogs();
    writeTextFile(current.statusLogFile, statusText, cStatusLogError);
    writeTextFile(current.consoleLogFile, consoleText, cConsoleLogError);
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
    switch (tnRecordFile::appendRecord(fileName, line.summaryRecord())) {
    case tnRecordFile::eOpenFailed:
        emit writeFailed(cSummaryLogError + fileName);
        break;
    case tnRecordFile::eWriteFailed:
        emit writeFailed(cWriteError + fileName);
        break;
    case tnRecordFile::eAppended:
        break;
    }
}

void tcRunRecorder::storeResults(const QString& databaseFile, const tcResultsServer& server)
{
    if (databaseFile.isEmpty())
        return;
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
        return;
    }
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
