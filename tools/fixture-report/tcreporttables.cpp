/*
 * Turns a tcResultsReport into named tables of text cells: yields per grouping, a failure-code
 * Pareto, retests, section times and fixture wear, plus a serial's runs and each board's runs.
 * Each builder fills a head, rows and an optional total row, and the chosen teStyle decides
 * whether shares, seconds and counts read for a person or as bare numbers. percent, seconds and
 * number do that formatting for every builder, and all() fixes the order in which the tables come.
 */
#include "tcreporttables.h"
#include "tnmeasurenumber.h"
#include <QCryptographicHash>

namespace tnReportTables {
const char* const cTotal = "total";

namespace {
const char* const cPassed = "passed";
const char* const cFailed = "failed";
const QStringList cYieldHead{"group", "runs", "boards", "first-pass yield", "final yield", "retest runs"};
const QStringList cRunHead{"start", "station", "work order", "part number", "result", "failure codes"};
struct tsYieldTable
{
    const char* name;
    const char* title;
    // A pointer to member, so one yields() builds every grouping by picking the right vector out
    // of the report.
    QVector<tcResultsReport::tsYield> tcResultsReport::*rows;
};
// The index into this array is the grouping that yields() takes; all() relies on the operator's
// table being the last.
const tsYieldTable cYieldTables[] = {
    {"yield-per-day", "Yield per day", &tcResultsReport::byDay},
    {"yield-per-work-order", "Yield per work order", &tcResultsReport::byWorkOrder},
    {"yield-per-station", "Yield per station", &tcResultsReport::byStation},
    {"yield-per-part-number", "Yield per part number", &tcResultsReport::byPartNumber},
    {"yield-per-operator", "Yield per operator", &tcResultsReport::byOperator},
};
// The yield tables every report has; the operator's only when runs name one.
constexpr int cCommonYieldTables = 4;
// The operator table's index, just past the common ones.
constexpr int cOperatorYieldTable = 4;

QStringList yieldCells(const QString& key, const tcResultsReport::tsYield& y, teStyle style)
{
    // Both yields are shares of boards, not of runs.
    return {key, QString::number(y.runs), QString::number(y.boards), percent(y.firstPass, y.boards, style),
            percent(y.finalPass, y.boards, style), QString::number(y.retestRuns)};
}

// "3 boards" shown, 3 as a number.
QString counted(int count, const char* what, teStyle style)
{
    // In numbers style the unit word is dropped, so the cell parses as a number.
    return style == eNumbers ? QString::number(count) : QString("%1 %2").arg(count).arg(what);
}

tcReportTable pareto(const tcResultsReport& report, teStyle style)
{
    tcReportTable table{"failure-codes", "Failure codes (Pareto)",
                        {"code", "failed runs", "share", "cumulative", "text"}, {}, {}, {1, 2, 3}};
    // Shares are of the summed code counts: counts 6, 3 and 1 give 60.0%, 30.0% and 10.0%, with
    // cumulative shares of 60.0%, 90.0% and 100.0%.
    int total = 0;
    for (const auto& c : report.pareto)
        total += c.count;
    int running = 0;
    for (const auto& c : report.pareto) {
        running += c.count;
        table.rows << QStringList{c.code, QString::number(c.count), percent(c.count, total, style),
                                  percent(running, total, style), c.text};
    }
    // The total row gives report.failedRuns as it is stored in the report, not the sum computed
    // above.
    table.total = QStringList{cTotal, QString::number(report.failedRuns), "", "", "failed runs"};
    return table;
}

tcReportTable retests(const tcResultsReport& report, teStyle style)
{
    tcReportTable table{"retests", "Retests per board",
                        {"part number", "serial", "runs", "passed", "last run", "stations"}, {}, {}, {1, 2, 3}};
    int runs = 0;
    int passes = 0;
    for (const auto& r : report.retests) {
        runs += r.runs;
        passes += r.passes;
        table.rows << QStringList{r.partNumber, QString::number(r.serial), QString::number(r.runs),
                                  QString::number(r.passes), r.lastPassed ? cPassed : cFailed, r.stations};
    }
    // The total puts the number of boards in the serial column and sums runs and passes across
    // them.
    table.total = QStringList{cTotal, counted(report.retests.size(), "boards", style), QString::number(runs),
                              QString::number(passes), "", ""};
    return table;
}

tcReportTable sections(const tcResultsReport& report, teStyle style)
{
    tcReportTable table{"section-times", "Time per section (s)",
                        {"section", "runs", "10th percentile", "25th percentile", "median", "75th percentile",
                         "90th percentile"},
                        {}, {}, {1, 2, 3, 4, 5, 6}};
    // Each percentile is stored in milliseconds and turned into seconds by seconds().
    for (const auto& s : report.sections)
        table.rows << QStringList{s.section, QString::number(s.runs), seconds(s.p10Ms, style),
                                  seconds(s.p25Ms, style), seconds(s.medianMs, style), seconds(s.p75Ms, style),
                                  seconds(s.p90Ms, style)};
    return table;
}

// Shown, the count over its maximum in one cell; as numbers, in two.
tcReportTable wear(const tcResultsReport& report, teStyle style)
{
    const bool numbers = style == eNumbers;
    tcReportTable table{"fixture-wear", "Fixture board wear",
                        numbers ? QStringList{"board", "serial", "station", "insertions", "maximum", "of maximum"}
                                : QStringList{"board", "serial", "station", "insertions", "of maximum"},
                        {}, {}, numbers ? QVector<int>{1, 3, 4, 5} : QVector<int>{}};
    int worn = 0;
    for (const auto& w : report.wear) {
        // Integer test for 75 % or more without division: 375 of 500 gives 37500 >= 37500 and
        // counts as worn, while 374 does not.
        worn += w.insertions * 100 >= w.maximum * 75 ? 1 : 0;
        QStringList cells{w.board, QString::number(w.serial), w.station};
        if (numbers)
            cells << QString::number(w.insertions) << QString::number(w.maximum);
        else
            cells << QString::number(w.insertions) + " / " + QString::number(w.maximum);
        // The last cell is the share of the maximum, after the one or two count cells.
        table.rows << (cells << percent(w.insertions, w.maximum, style));
    }
    table.total = QStringList{cTotal, counted(report.wear.size(), "boards", style), ""};
    // Padding keeps the total row as wide as the head: six cells as numbers, five when shown.
    if (numbers)
        table.total << "" << "" << "";
    else
        table.total << QString::number(worn) + " at 75 % or more" << "";
    return table;
}

QStringList runCells(const tcResultsReport::tsRun& r)
{
    // Codes are trimmed, so stray spaces around the stored list do not show.
    return {r.start, r.station, r.workOrder, r.partNumber, r.passed ? cPassed : cFailed, r.codes.trimmed()};
}
} // namespace

// A share of nothing is none: "-" shown, an empty cell as a number.
QString percent(int part, int whole, teStyle style)
{
    // A zero or negative whole gives no share instead of dividing by it.
    if (whole <= 0)
        return style == eNumbers ? QString() : QString("-");
    if (style == eNumbers)
        return number(double(part) / whole);
    // Shown with one decimal, 3 of 7 gives "42.9%"; as a number, it is the fraction 3/7 in full.
    return QString::number(100.0 * part / whole, 'f', 1) + "%";
}

QString seconds(qint64 ms, teStyle style)
{
    // 1234 ms shows as "1.2"; as a number, ms / 1000.0 goes to number() without rounding.
    return style == eNumbers ? number(ms / 1000.0) : QString::number(ms / 1000.0, 'f', 1);
}

QString number(double value)
{
    return tnMeasureNumber::text(value);
}

tcReportTable yields(const tcResultsReport& report, int grouping, teStyle style)
{
    // grouping indexes cYieldTables, so it must be 0 to 4; the total row is report.total whatever
    // the grouping.
    const tsYieldTable& kind = cYieldTables[grouping];
    tcReportTable table{kind.name, kind.title, cYieldHead, {}, yieldCells(cTotal, report.total, style),
                        {1, 2, 3, 4, 5}};
    for (const auto& y : report.*kind.rows)
        table.rows << yieldCells(y.key, y, style);
    return table;
}

QVector<tcReportTable> all(const tcResultsReport& report, teStyle style)
{
    QVector<tcReportTable> tables;
    for (int g = 0; g < cCommonYieldTables; ++g)
        tables << yields(report, g, style);
    // The order is the four common yield tables, then Pareto, retests, section times and wear,
    // then the operator table when operators are known.
    tables << pareto(report, style) << retests(report, style) << sections(report, style) << wear(report, style);
    if (report.operatorsKnown)
        tables << yields(report, cOperatorYieldTable, style);
    return tables;
}

tcReportTable history(const tcResultsReport& report)
{
    // numberColumns stays empty here, so no column is marked as numbers.
    tcReportTable table{"serial-runs", "Runs of the serial number", cRunHead, {}, {}};
    int passes = 0;
    for (const auto& r : report.serialRuns) {
        passes += r.passed ? 1 : 0;
        table.rows << runCells(r);
    }
    // Always counted in shown style, as this table takes no style.
    table.total = QStringList{cTotal, counted(report.serialRuns.size(), "runs", eShown), "", "",
                              QString::number(passes) + " passed", ""};
    return table;
}

tcReportTable boardRuns(const tcResultsReport::tsBoardRuns& board)
{
    // The name is boardAnchor's, which is this list's anchor on the page.
    tcReportTable table{boardAnchor(board.partNumber, board.serial),
                        QString("Runs of %1 serial %2").arg(board.partNumber, QString::number(board.serial)),
                        cRunHead, {}, {}};
    for (const auto& r : board.runs)
        table.rows << runCells(r);
    return table;
}

// Part numbers are outside text: the anchor takes a digest of it, so any
// part number makes a valid, unique fragment.
QString boardAnchor(const QString& partNumber, qint64 serial)
{
    // This is the SHA-1 of the UTF-8 part number in hex, cut to its first 12 characters, so the
    // anchor holds only hex digits, hyphens and the serial's digits.
    const QByteArray digest = QCryptographicHash::hash(partNumber.toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
    return QString("board-%1-%2").arg(QString::fromLatin1(digest), QString::number(serial));
}
} // namespace tnReportTables
