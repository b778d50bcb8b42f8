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
// start. One line of JSON per event, appended: its cost does not grow with
// the run. The events a later step relies on (the start, the verdict, the
// summary line, a recovery's notes) are synced to the disk before the call
// returns; the others reach it with the next of those. A last line without
// its end (a kill or a power cut mid-write) is not read, and an adopted
// journal is cut back to its last whole line before it goes on. A write that
// fails is kept and written again, in order, with the next event, so the
// journal never misses one in its middle. A lock beside the journal, held by
// the process of the run, tells a live run from one whose process is gone.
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
        // The results database the run was to be stored in (none noted:
        // journals of earlier versions, or a station without one).
        QString databaseFile;
    };

    // Where a station keeps the journals of its runs: one fixed place in
    // the application's data, so that a start finds them whatever log path
    // the runs had, or none saved.
    static QString stationFolder();
    // Where earlier versions kept them: under the log base path; empty when
    // no base is set.
    static QString folderUnder(const QString& logBase);
    // The journals in `folder`, oldest run first.
    static QStringList journalsIn(const QString& folder);
    static tsState read(const QString& journalFile);

    tcRunJournal() = default;
    ~tcRunJournal();
    tcRunJournal(const tcRunJournal&) = delete;
    tcRunJournal& operator=(const tcRunJournal&) = delete;

    // Starts the journal of a run in `folder` with its record as it starts
    // and the results database it is to be stored in.
    bool begin(const QString& folder, const tcRunRecord& record, const QString& databaseFile = QString());
    // Takes over the journal of a run whose process is gone; false while
    // that process still holds it.
    bool adopt(const QString& journalFile);
    bool isOpen() const { return file != nullptr; }
    QString fileName() const { return journalFile; }
    bool summaryPlanned() const { return plannedSummary; }
    // A write of this journal failed since it was begun or adopted (it may
    // have got in later): the first failure's text, naming the file.
    bool hasFailed() const { return !firstFailure.isEmpty(); }
    QString failure() const { return firstFailure; }

    void noteInsertions(int daughterCard, int mainBoard);
    // A retest override given once the run had begun.
    void noteRetestOverride(bool overridden);
    void noteStep(const tcStepRecord& step);
    void noteFailure(const QString& text);
    // A measurement as judged; an absent bound is left out, never a number.
    void noteMeasurement(const tcMeasureRecord& measurement);
    void noteFinish(const tcRunRecord& record);
    // Written before the line is appended to the summary file.
    void noteSummary(const QString& line);
    // The run is recorded as interrupted: this failure, no pass, this end.
    void noteInterrupted(const QString& failure, const QDateTime& end);
    // A later start completes the records of a run that had its verdict.
    void noteCompletedAfterRestart();

    // For the crash tests: called with the event's name before its line is
    // written (`done` false) and once it is written (and synced where it is
    // synced), so a test process can be killed at either moment.
    using tfWriteHook = std::function<void(const QString& event, bool done)>;
    static void setWriteHook(const tfWriteHook& hook);

    // Ends the journal: removed once the run is recorded everywhere, kept
    // (only its lock let go) when the results database still lacks it.
    void close(bool recorded);

private:
    enum teSync { eNoSync, eSync };
    bool openFile(const QString& fileName, bool create);
    void append(QJsonObject event, teSync sync);
    void noteFailure(const QString& fileName, const QString& why);

    QString journalFile;
    // Open for appending, unbuffered; null when the journal is not open.
    std::unique_ptr<QFile> file;
    // The journal's length up to its last whole event on the disk's side.
    qint64 length = 0;
    // Lines whose write failed, written before the next event's.
    QByteArray unwritten;
    QString firstFailure;
    std::unique_ptr<QLockFile> lock;
    bool plannedSummary = false;
};
