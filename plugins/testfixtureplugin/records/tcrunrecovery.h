#pragma once
#include "tcrunjournal.h"
#include "tcrunrecord.h"
#include <QString>
#include <QStringList>
#include <functional>

// At a start: completes the records of every run a journal is left of: its
// summary line, its JSON export and its database row, each written when it
// is not there already (found by the run's identity, never by an offset), with the
// verdict the run journaled (or its summary line shows), or as interrupted
// when it had none. Its status log is closed once with a line that says so.
// A recovery killed at any point and started again finishes the same way: a
// run is recorded once, and a journal whose process still runs (another
// viewer's run) is left alone.
class tcRunRecovery
{
public:
    struct tsTexts
    {
        // The failure an interrupted run gets (its code starts it).
        QString failure;
        // The lines that close the status log of an interrupted run.
        std::function<QString(const tcRunRecord&)> statusClosing;
        // What closes the status log of a run that had its verdict.
        QString completedClosing;
    };

    tcRunRecovery(const QString& journalFolder, const QString& databaseFile, const tsTexts& texts);

    // Returns the number of runs recorded now, in the CSV, the database or both.
    int recoverAll();
    // What could not be written; those journals are kept for the next start.
    QStringList problems() const { return trouble; }

    // The summary file holds a whole line of the run whose line is `line`:
    // the same stamp and device serial number (the file is the station's),
    // wherever other viewers' lines put it.
    static bool summaryHolds(const QString& summaryFile, const QString& line);
    // The fields of that line; empty when the file holds none.
    static QStringList summaryLineOf(const QString& summaryFile, const QString& line);
    // The results database has a row of this run.
    static bool databaseHas(const QString& databaseFile, const QUuid& runId);

    // For the crash tests: called with the step's name before each write
    // to a run's records (the journal's own writes have their hook).
    using tfStepHook = std::function<void(const QString& step)>;
    static void setStepHook(const tfStepHook& hook);
    static constexpr const char* cStatusClosingStep = "status-closing";
    static constexpr const char* cSummaryStep = "summary";
    static constexpr const char* cExportStep = "export";
    static constexpr const char* cDatabaseStep = "database";

private:
    bool recover(const QString& journalFile);
    static void takeVerdict(const QStringList& line, tcRunJournal::tsState& state);

    QString folder;
    QString database;
    tsTexts texts;
    QStringList trouble;
};
