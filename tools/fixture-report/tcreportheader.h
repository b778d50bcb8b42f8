#pragma once
#include <QString>
#include <QStringList>

// What the report says about itself: where its runs came from, which days
// it covers, when it was made, and what it could not read.
struct tcReportHeader
{
    QString source;
    QString range;         // "2026-11-01 to 2026-11-30", the chosen or the found days
    QString made;          // ISO 8601, local time with offset
    bool noSectionTimes = false;  // the summary files keep none
    QStringList skipped;   // "file:line: reason"
    QString mode;          // the runs counted: "production", ..., "all"; empty: not said
    bool modeKept = true;  // false: the summary files keep no mode

    QStringList lines(int runs) const;
    // The head of one board's run list (--serial): the board, the source,
    // when it was made, how many runs.
    QStringList boardLines(const QString& board, int runs) const;

private:
    QStringList skippedLines() const;
    QStringList modeLines() const;
};
