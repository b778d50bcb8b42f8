#pragma once
#include "tcrunrecord.h"
#include <QString>
#include <QStringList>
#include <functional>

// At a start: records every run that a journal shows without an end, as
// interrupted, and puts into the results database every run whose summary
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
    };

    tcRunRecovery(const QString& journalFolder, const QString& databaseFile, const tsTexts& texts);

    // Returns the number of runs recorded now, in the CSV, the database or both.
    int recoverAll();
    // What could not be written; those journals are kept for the next start.
    QStringList problems() const { return trouble; }

    // The summary file holds `line` from `offset` on (after the line feed an
    // append puts before a record when the file ended inside a line).
    static bool summaryHolds(const QString& summaryFile, qint64 offset, const QString& line);
    // The results database has a row of this run.
    static bool databaseHas(const QString& databaseFile, const QUuid& runId);

private:
    bool recover(const QString& journalFile);

    QString folder;
    QString database;
    tsTexts texts;
    QStringList trouble;
};
