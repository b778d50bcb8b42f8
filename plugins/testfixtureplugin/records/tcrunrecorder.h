#pragma once
#include "frames/tcframesaver.h"
#include "steps/tcteststep.h"
#include "tcresultsforwarder.h"
#include "tcresultsserver.h"
#include "tcrunjournal.h"
#include "tcrunrecord.h"
#include "testfixtureconstants.h"
#include <QObject>
#include <QPointer>
#include <memory>

class QIODevice;
class tcResultsStore;

// The records of a run, as it goes and once it ends: the run record, the
// two log files that grow with the run, their final rewrite, the summary
// record, the results database and its forwarder to the line's server, and
// the writer of the run's pictures. It shows nothing itself: what the
// operator must hear of leaves through its signals.
class tcRunRecorder : public QObject
{
    Q_OBJECT
public:
    explicit tcRunRecorder(QObject* parent = nullptr);
    ~tcRunRecorder() override;

    // The record of the current run, or of the last one once it is over.
    const tcRunRecord& record() const { return current; }

    // ---- as the run goes ----
    // Where runs keep their journals from now on (none when empty), and the
    // results database their runs are to be stored in, which a start after
    // a crash completes whatever log path it has.
    void setJournalFolder(const QString& folder, const QString& databaseFile = QString())
    {
        journalFolder = folder;
        journalDatabase = databaseFile;
    }
    // A run about to start, from the record the panel made (its files
    // named). When a name of the run's files is taken by another run's file
    // (a clock set back, another viewer), all of them take the next free copy
    // number after their stamp (`_2`, `_3`, ...); the run's start time stays
    // true, and is returned. Nothing is written yet, and the failures that
    // come now are this run's.
    QDateTime plan(const tcRunRecord& record);
    // The planned run starts: its two log files are created to grow with
    // it, the status log with the status text shown so far, and its journal
    // is begun. A name taken since the plan takes the next copy number.
    void start(const QString& statusSoFar);
    // The planned run does not start: nothing of it is kept.
    void abandon();
    // A run that starts at once: plan and start.
    void begin(const tcRunRecord& record);
    // The fixture boards' counts after this run's insertion.
    void setInsertions(int daughterCard, int mainBoard);
    // The run goes ahead past its board's retest limit on a supervisor's
    // word: the planned run's, or the running one's (journaled then).
    void setRetestOverride(bool overridden);
    // A failure may carry the board's or the operator's text: it is kept
    // trimmed and in its visible form, in arrival order.
    void addFailure(const QString& text);
    void addStep(const QString& section, teTestResult result, qint64 durationMs);
    // A measurement the board's script reported, judged (its position set
    // by the caller): into the record and the journal.
    void addMeasurement(const tcMeasureRecord& measurement);
    // What a pane took, into its live log file. The console's text also
    // gives the record the board script's version, where it first names it.
    void appendStatus(const QString& text);
    void appendConsole(const QString& text);

    // ---- once it ends ----
    // The one place the record is finished: verdict, end time and the board
    // script's version as the console showed it.
    void finish(bool passed);
    // Replaces the status log as it grew with the pane's whole text; the
    // console log, which may be far larger than anything kept in memory,
    // is the live file as it grew. Reports a console log that could not be
    // created or lost a write.
    void writeLogFiles(const QString& statusText);
    // Appends the run's line to the day's summary file, with the verdict given.
    void writeSummaryRecord(bool passed);
    // Writes the run's JSON export beside its log files, whole or not at
    // all; after the summary line, before the database (once the database
    // has the run, its journal, which would write a missing export at the
    // next start, goes). Reports a failed write.
    void writeExport();
    // Stores the run in the station's results database (none when the file
    // name is empty), then sends it on.
    void storeResults(const QString& databaseFile, const tcResultsServer& server);
    // Wakes the forwarder, or starts one for this file and server; stops it
    // when there is no server or no file.
    void forwardResults(const QString& databaseFile, const tcResultsServer& server);
    // Lets the forwarder end (it waits for its worker a bounded time).
    void stopForwarding();

    tcFrameSaver* frameSaver() { return &pictureWriter; }

    // ---- at a start ----
    // Records the runs whose journals in `folder` show no end: with the
    // verdict they journaled, or as interrupted when they had none; completes
    // the database of runs whose summary line was written; returns how many
    // runs were recorded.
    int recoverInterrupted(const QString& folder, const QString& databaseFile);

signals:
    // A record could not be written; the text names the file.
    void writeFailed(const QString& text);
    // The results database was damaged and replaced; the run is kept.
    void databaseReplaced(const QString& text);
    // News of the results server; a run goes on while it is unread.
    void serverNotice(const QString& text);
    // News of the run's records that does not stop it (its journal cannot
    // be kept); told once a run.
    void recordNotice(const QString& text);
    // A forwarder to the line's server was started (for the server's state line).
    void forwarderStarted(tcResultsForwarder* forwarder);

private:
    // Takes the first copy number from the planned one on whose file names
    // are free, and creates the run's two log files under them.
    void claimFileNames();
    static bool anyNameTaken(const tcRunRecord& record);
    // Names the run's files as the `copy`-th of the names `first` has.
    static void nameCopy(tcRunRecord& record, const tcRunRecord& first, int copy);
    void tellJournalTrouble();
    void closeLiveLogs();
    // Creates the file; null when it cannot (`taken`: another file has the name).
    QIODevice* openLiveLog(const QString& fileName, bool* taken = nullptr);
    // False when a write failed: the file is then closed for the run.
    bool appendLive(QIODevice*& file, const QString& text);
    // Replaces the file with the text; reports an open or write failure.
    bool writeTextFile(const QString& fileName, const QString& text, const QString& openError);
    void connectForwarder();
    // Looks for the script's version in the console text as it comes.
    void scanForScriptVersion(const QString& text, bool atEnd);

    tcRunRecord current;
    // The run about to start, while `planning`.
    tcRunRecord planned;
    bool planning = false;
    // The run's file names as the panel made them, and the copy planned.
    tcRunRecord named;
    int plannedCopy = 1;
    bool journalTroubleTold = false;
    bool summaryAppended = false;
    bool exportWritten = false;
    QString journalFolder;
    QString journalDatabase;
    tcRunJournal journal;
    // Unbuffered and owned (children); null when not open.
    QIODevice* liveStatusLog = nullptr;
    QIODevice* liveConsoleLog = nullptr;
    enum teConsoleLog { eConsoleLogNotMade, eConsoleLogWhole, eConsoleLogWriteFailed };
    teConsoleLog consoleLog = eConsoleLogNotMade;
    // The console text a version could still begin in.
    QString versionScan;
    std::unique_ptr<tcResultsStore> resultsStore;
    QPointer<tcResultsForwarder> resultsForwarder;
    tcFrameSaver pictureWriter;
};
