#pragma once
#include "tcrunrecord.h"
#include <QFile>
#include <QJsonObject>
#include <QLockFile>
#include <QString>
#include <functional>
#include <memory>

// A run's journal: what its record is so far, kept on the disk from the
// run's first step until the results database has the run, so that a run
// cut short by a crash, a kill or a power cut can be recorded at the next
// start. One line of JSON per event; the journal is written whole, synced,
// for each. A last line without its end (a cut not ours) is not read, and an
// adopted journal goes on after its last whole line. A lock beside the
// journal, held by the process of the run, tells a live run from one whose
// process is gone.
class tcRunJournal
{
public:
    // What a journal says of its run.
    struct tsState
    {
        bool started = false;   // its first event was read: the run has a record
        tcRunRecord record;     // steps, failures, verdict as far as known
        bool finished = false;  // the run ended: verdict, end and script version set
        bool interrupted = false;  // recorded as interrupted by a later start
        // A later start is completing the records of a run that ended.
        bool completedAfterRestart = false;
        // The summary line about to be appended: the CSV holds the run when
        // it holds a whole line of the same run (its stamp and serial number).
        // Journals of earlier versions also noted the file's length; unread.
        bool summaryPlanned = false;
        QString summaryLine;
        QDateTime lastEvent;  // when its last whole event was written
    };

    // The folder under the log base path that keeps the journals of runs
    // under way; empty when no base is set.
    static QString folderUnder(const QString& logBase);
    // The journals in `folder`, oldest run first.
    static QStringList journalsIn(const QString& folder);
    static tsState read(const QString& journalFile);

    tcRunJournal() = default;
    ~tcRunJournal();
    tcRunJournal(const tcRunJournal&) = delete;
    tcRunJournal& operator=(const tcRunJournal&) = delete;

    // Starts the journal of a run in `folder` with its record as it starts.
    bool begin(const QString& folder, const tcRunRecord& record);
    // Takes over the journal of a run whose process is gone; false while
    // that process still holds it.
    bool adopt(const QString& journalFile);
    bool isOpen() const { return !journalFile.isEmpty(); }
    bool summaryPlanned() const { return plannedSummary; }

    void noteInsertions(int daughterCard, int mainBoard);
    void noteStep(const tcStepRecord& step);
    void noteFailure(const QString& text);
    void noteFinish(const tcRunRecord& record);
    // Written before the line is appended to the summary file.
    void noteSummary(const QString& line);
    // The run is recorded as interrupted: this failure, no pass, this end.
    void noteInterrupted(const QString& failure, const QDateTime& end);
    // A later start completes the records of a run that had its verdict.
    void noteCompletedAfterRestart();

    // For the crash tests: called with the event's name while its write is
    // under way (`done` false: the new journal is not yet in place) and once
    // it is written, so a test process can be killed at either moment.
    using tfWriteHook = std::function<void(const QString& event, bool done)>;
    static void setWriteHook(const tfWriteHook& hook);

    // Ends the journal: removed once the run is recorded everywhere, kept
    // (only its lock let go) when the results database still lacks it.
    void close(bool recorded);

private:
    bool openFile(const QString& fileName);
    void append(QJsonObject event);

    // The journal is written whole for every event, through a temporary
    // file synced and renamed over it: a kill or a power cut leaves the last
    // whole journal, never a cut line.
    QString journalFile;
    QByteArray written;
    std::unique_ptr<QLockFile> lock;
    bool plannedSummary = false;
};
