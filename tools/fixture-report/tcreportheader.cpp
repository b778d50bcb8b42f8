/*
 * Builds the report's header text from the fields set on the struct: lines gives the whole
 * report's head, boardLines a single board's, each leaving out empty fields and adding the mode
 * and skipped-record lines that the two private helpers make.
 */
#include "tcreportheader.h"
#include "tcreportmode.h"

namespace {
const char* const cNoSectionTimes =
    "Time per section: the summary files keep no step times; a station's results file or the server has them.";
const char* const cDefinitions =
    "A board is a part number and serial number. A group holds the boards whose first run ever falls in it; their "
    "later runs are retests and stay with the board. First-pass yield: the share whose first run passed; final "
    "yield: the share whose last run so far passed.";
} // namespace

QStringList tcReportHeader::lines(int runs) const
{
    QStringList out;
    if (!source.isEmpty())
        out << "Source: " + source;
    if (!range.isEmpty())
        out << "Days: " + range;
    if (!made.isEmpty())
        out << "Made: " + made;
    // The run count is always written, even when it is zero.
    out << QString("Runs: %1").arg(runs);
    out << modeLines();
    out << cDefinitions;
    if (noSectionTimes)
        out << cNoSectionTimes;
    out << skippedLines();
    return out;
}

QStringList tcReportHeader::boardLines(const QString& board, int runs) const
{
    // Leaves out the day range, the definitions and the section-times note that lines writes.
    QStringList out{"Board: " + board};
    if (!source.isEmpty())
        out << "Source: " + source;
    if (!made.isEmpty())
        out << "Made: " + made;
    out << QString("Runs: %1").arg(runs);
    out << modeLines();
    out << skippedLines();
    return out;
}

QStringList tcReportHeader::modeLines() const
{
    if (mode.isEmpty())
        return {};
    return {tnReportMode::headerLine(mode, modeKept)};
}

QStringList tcReportHeader::skippedLines() const
{
    if (skipped.isEmpty())
        return {};
    // Only the count goes in the header; the records themselves are listed at the end, as the line
    // says.
    return {QString("Skipped records: %1 (listed at the end)").arg(skipped.size())};
}
