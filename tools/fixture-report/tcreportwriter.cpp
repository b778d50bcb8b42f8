/*
 * Turns a computed tcResultsReport into a plain-text report with aligned columns, one HTML page,
 * or a text history of one board. Each form starts from the header lines and takes its tables from
 * tnReportTables and tnMeasureTables. Text cells pass through visible() and HTML cells through
 * tnReportEscape::html(). Drill-down links, ids and chart markup go into the HTML as they are
 * built. The HTML writer takes the tables from tnReportTables::all by position, so its section
 * order depends on the order that function returns. Skipped records close both forms.
 */
#include "tcreportwriter.h"
#include "tcmeasurecharts.h"
#include "tcmeasuretables.h"
#include "tcreportcharts.h"
#include "tcreportescape.h"
#include "tcreporttables.h"
#include <algorithm>

namespace tnReportWriter {
namespace {
using tnReportEscape::visible;

// Written in place of the rows of a table that has none, in both text and HTML.
const char* const cNone = "(none)";
// Added to the board's name in the history header when no part number narrows the search.
const char* const cEveryPart = " (every part number)";
const char* const cPageTitle = "Production test report";
const char* const cStyle =
    "body{font-family:sans-serif;margin:20px;color:#1a202c}"
    "table{border-collapse:collapse;margin-bottom:12px}"
    "th,td{border:1px solid #cbd5e0;padding:3px 8px;text-align:left}"
    "th{background:#edf2f7}tr.total td{font-weight:bold;border-top:2px solid #4a5568}"
    ".chart{display:block;margin:8px 0 16px}.legend{font-size:90%;color:#4a5568}";

// Pads each cell to its column's width and joins the cells with two spaces. widths.value(i) gives
// 0 past the known columns, so extra cells go unpadded. Trailing spaces are chopped, e.g. cells
// {"Day","3"} with widths {5,4} give "Day    3" and a newline.
QString row(const QStringList& cells, const QVector<int>& widths)
{
    QStringList padded;
    for (int i = 0; i < cells.size(); ++i)
        padded << cells[i].leftJustified(widths.value(i), ' ');
    QString line = padded.join("  ");
    while (line.endsWith(' '))
        line.chop(1);
    return line + "\n";
}

QStringList visibleCells(const QStringList& cells)
{
    QStringList out;
    for (const QString& cell : cells)
        out << visible(cell);
    return out;
}

// Widths start from the headings and grow to the widest visible cell, so a cell beyond the last
// heading widens nothing.
QString textTable(const tcReportTable& table)
{
    QVector<QStringList> rows;
    for (const QStringList& r : table.rows)
        rows << visibleCells(r);
    // The total row is added only when there are data rows, so an empty table shows (none) instead
    // of a lone total.
    const bool total = !table.rows.isEmpty() && !table.total.isEmpty();
    if (total)
        rows << visibleCells(table.total);
    QVector<int> widths;
    for (const QString& h : table.head)
        widths << h.size();
    for (const QStringList& r : qAsConst(rows))
        for (int i = 0; i < r.size() && i < widths.size(); ++i)
            widths[i] = std::max(widths[i], int(r[i].size()));
    QString out = "\n" + table.title + "\n" + row(table.head, widths);
    QStringList rules;
    for (int w : qAsConst(widths))
        rules << QString(w, '-');
    const QString rule = rules.join("  ") + "\n";
    out += rule;
    // When a total is present it is the last entry of rows, and a second rule is drawn above it.
    for (int i = 0; i < rows.size(); ++i) {
        if (total && i == rows.size() - 1)
            out += rule;
        out += row(rows[i], widths);
    }
    if (rows.isEmpty())
        out += QString(cNone) + "\n";
    return out;
}

// Inserts cells as given, so callers must escape them first or pass links built from escaped text.
QString htmlRow(const QStringList& cells, const QString& cls = QString())
{
    QString out = cls.isEmpty() ? "<tr>" : "<tr class=\"" + cls + "\">";
    for (const QString& cell : cells)
        out += "<td>" + cell + "</td>";
    return out + "</tr>\n";
}

QStringList escCells(const QStringList& cells)
{
    QStringList out;
    for (const QString& cell : cells)
        out << tnReportEscape::html(cell);
    return out;
}

// `cells` are HTML already (the drill-down links).
QString htmlTable(const tcReportTable& table, const QVector<QStringList>& cells)
{
    // The table's id is its name plus "-table", which leaves the bare name for the section
    // heading's id.
    QString out = "<table id=\"" + table.name + "-table\"><tr>";
    for (const QString& h : table.head)
        out += "<th>" + tnReportEscape::html(h) + "</th>";
    out += "</tr>\n";
    for (const QStringList& r : cells)
        out += htmlRow(r);
    // An empty table gets one cell spanning every heading column. A total row is written only
    // after data rows.
    if (cells.isEmpty())
        out += "<tr><td colspan=\"" + QString::number(table.head.size()) + "\">" + cNone + "</td></tr>\n";
    else if (!table.total.isEmpty())
        out += htmlRow(escCells(table.total), "total");
    return out + "</table>\n";
}

// For tables without links: escapes every data cell and hands them to the general form.
QString htmlTable(const tcReportTable& table)
{
    QVector<QStringList> cells;
    for (const QStringList& r : table.rows)
        cells << escCells(r);
    return htmlTable(table, cells);
}

// before goes between the heading and the table unescaped, for legends and charts.
QString section(const tcReportTable& table, const QString& before = QString())
{
    return "<h2 id=\"" + table.name + "\">" + tnReportEscape::html(table.title) + "</h2>\n" + before + htmlTable(table);
}

// The retests with each serial number a link to the board's runs.
QString retestSection(const tcResultsReport& report, const tcReportTable& table)
{
    // rows and report.retests are read by the same index, so the retest table must list its rows
    // in the order of retests. Column 1, the serial number, becomes a link to that board's anchor.
    QVector<QStringList> cells;
    for (int i = 0; i < table.rows.size(); ++i) {
        QStringList r = escCells(table.rows[i]);
        const auto& retest = report.retests[i];
        r[1] = "<a href=\"#" + tnReportTables::boardAnchor(retest.partNumber, retest.serial) + "\">" + r[1] + "</a>";
        cells << r;
    }
    QString out = "<h2 id=\"" + table.name + "\">" + tnReportEscape::html(table.title) + "</h2>\n" + htmlTable(table, cells);
    // boardRuns is filled only when the report kept board runs; otherwise the section ends with
    // the table.
    if (report.boardRuns.isEmpty())
        return out;
    out += "<h2 id=\"board-runs\">Runs of each retested board</h2>\n";
    for (const auto& board : report.boardRuns) {
        const tcReportTable runs = tnReportTables::boardRuns(board);
        out += "<h3 id=\"" + runs.name + "\">" + tnReportEscape::html(runs.title) + "</h3>\n" + htmlTable(runs);
    }
    return out;
}

// Each measurement's name leads to its charts and its runs outside limits.
QString measureSection(const tcMeasureStats& stats)
{
    // With no measurement rows nothing is written, not even a heading.
    if (stats.rows.isEmpty())
        return QString();
    const tcReportTable table = tnMeasureTables::summary(stats, tnReportTables::eShown);
    QVector<QStringList> cells;
    // rows[i] pairs with stats.rows[i], so the summary must keep the order of stats. Column 1, the
    // measurement's name, links to its heading below.
    for (int i = 0; i < table.rows.size(); ++i) {
        QStringList r = escCells(table.rows[i]);
        r[1] = "<a href=\"#" + tnMeasureTables::anchor(stats.rows[i]) + "\">" + r[1] + "</a>";
        cells << r;
    }
    QString out = "<h2 id=\"" + table.name + "\">" + tnReportEscape::html(table.title) + "</h2>\n"
                  + "<p class=\"legend\">Standard deviation of the sample (n - 1); Cpk = min(USL - mean, mean - LSL) / "
                    "(3 standard deviations), where both limits are set. A change of limits starts a row of its "
                    "own.</p>\n"
                  + htmlTable(table, cells);
    // For each measurement: a heading carrying its anchor, a histogram and a trend whose ids
    // extend that anchor, then its runs outside limits when it has any fails.
    for (const auto& row : stats.rows) {
        const QString anchor = tnMeasureTables::anchor(row);
        out += "<h3 id=\"" + anchor + "\">" + tnReportEscape::html(tnMeasureTables::title(row)) + "</h3>\n";
        out += "<p class=\"legend\">Histogram of the values, the limits dashed; then the trend: each day's range "
               "(grey) and mean (blue), days taken together when there are many.</p>\n";
        out += tnMeasureCharts::histogram(row, anchor + "-histogram");
        out += tnMeasureCharts::trend(row, anchor + "-trend");
        if (row.fails > 0) {
            const tcReportTable outside = tnMeasureTables::outside(row, tnReportTables::eShown);
            out += "<h4>" + tnReportEscape::html(outside.title) + "</h4>\n" + htmlTable(outside);
        }
    }
    return out;
}

QString skippedList(const QStringList& skipped)
{
    QString out;
    if (skipped.isEmpty())
        return out;
    out += "\nSkipped records (" + QString::number(skipped.size()) + ")\n";
    for (const QString& s : skipped)
        out += "  " + visible(s) + "\n";
    return out;
}
} // namespace

// Writes the header lines, then every table of tnReportTables::all in order. When measurements
// exist, the measurement summary and outside-limits tables follow. The skipped records come last.
QString text(const tcResultsReport& report, const tcReportHeader& header)
{
    QString out;
    for (const QString& line : header.lines(report.totalRuns))
        out += visible(line) + "\n";
    for (const tcReportTable& table : tnReportTables::all(report))
        out += textTable(table);
    if (!report.measures.rows.isEmpty()) {
        out += textTable(tnMeasureTables::summary(report.measures, tnReportTables::eShown));
        out += textTable(tnMeasureTables::outside(report.measures, tnReportTables::eShown));
    }
    return out + skippedList(header.skipped);
}

// board names the serial, and the part number when one is given. For example, serial 42 with part
// A1 gives "serial number 42 of part number A1". Without a part number only the header line adds
// cEveryPart.
QString history(const tcResultsReport& report, qint64 serial, const QString& partNumber,
                const tcReportHeader& header)
{
    const QString board = QString("serial number %1%2")
                              .arg(QString::number(serial), partNumber.isEmpty() ? QString()
                                                                                 : " of part number " + partNumber);
    QString out;
    const QString named = partNumber.isEmpty() ? board + cEveryPart : board;
    for (const QString& line : header.boardLines(named, report.serialRuns.size()))
        out += visible(line) + "\n";
    if (report.serialRuns.isEmpty())
        out += "\nNo runs of " + visible(board) + ".\n";
    else
        out += textTable(tnReportTables::history(report));
    return out + skippedList(header.skipped);
}

// cPageTitle fills both %1 places, the title and the h1.
QString html(const tcResultsReport& report, const tcReportHeader& header)
{
    QString out = QString("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>%1</title>\n"
                          "<style>%2</style>\n</head><body>\n<h1>%1</h1>\n")
                      .arg(cPageTitle, cStyle);
    out += "<p class=\"about\">";
    for (const QString& line : header.lines(report.totalRuns))
        out += tnReportEscape::html(line) + "<br>\n";
    out += "</p>\n";
    // The board history table leads the page only when serialRuns has rows.
    if (!report.serialRuns.isEmpty())
        out += section(tnReportTables::history(report));
    const QVector<tcReportTable> tables = tnReportTables::all(report);
    // tables is read by position: 0 with the daily yield chart, then 1 to 3, then 8 when present,
    // then 4 with the pareto, 5 as retests, 6 with section times and 7 with wear.
    out += section(tables[0], "<p class=\"legend\">Bars: blue first-pass yield, green final yield, per day of the "
                              "boards' first run; lines: their trend.</p>\n"
                                  + tnReportCharts::yieldTrend(report.byDay));
    for (int g = 1; g < 4; ++g)
        out += section(tables[g]);
    // The operators' yield, when the runs name any, with the others.
    if (tables.size() > 8)
        out += section(tables[8]);
    out += section(tables[4], tnReportCharts::pareto(report.pareto));
    out += retestSection(report, tables[5]);
    out += section(tables[6], header.noSectionTimes ? QString()
                                                    : "<p class=\"legend\">Box: 25th to 75th percentile, line: "
                                                      "median, whiskers: 10th to 90th percentile.</p>\n"
                                                          + tnReportCharts::sectionTimes(report.sections));
    out += section(tables[7], tnReportCharts::wear(report.wear));
    out += measureSection(report.measures);
    if (!header.skipped.isEmpty()) {
        out += "<h2 id=\"skipped\">Skipped records</h2>\n<ul>\n";
        for (const QString& s : header.skipped)
            out += "<li>" + tnReportEscape::html(s) + "</li>\n";
        out += "</ul>\n";
    }
    return out + "</body></html>\n";
}

// Builds a default header with only its source set.
QString html(const tcResultsReport& report, const QString& source)
{
    tcReportHeader header;
    header.source = source;
    return html(report, header);
}
} // namespace tnReportWriter
