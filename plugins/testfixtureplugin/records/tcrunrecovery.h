#pragma once
#include "tcrunrecord.h"
#include <QString>
#include <QStringList>
#include <functional>

// At a start: records every run that a journal shows without an end, as
// interrupted, or with the verdict it journaled when it had one, and puts into the results database every run whose summary
// line is in its CSV file but whose row is not. A run is recorded once: the
// journal keeps each step of the recovery before it is taken, and a journal
// whose process still runs (another viewer's run) is left alone.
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
    // The results database has a row of this run.
    static bool databaseHas(const QString& databaseFile, const QUuid& runId);

private:
    bool recover(const QString& journalFile);

    QString folder;
    QString database;
    tsTexts texts;
    QStringList trouble;
};
