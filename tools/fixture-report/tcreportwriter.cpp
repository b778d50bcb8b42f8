#include "tcreportwriter.h"
#include <QStringList>
#include <algorithm>

namespace tnReportWriter {
namespace {
const char* const cFirstPassColour = "#2b6cb0";
const char* const cFinalColour = "#38a169";
const char* const cParetoColour = "#c53030";
const char* const cWearColour = "#d69e2e";
constexpr int cChartWidth = 720;
constexpr int cBarArea = 220;

QString percent(int part, int whole)
{
    return whole > 0 ? QString::number(100.0 * part / whole, 'f', 1) + "%" : QString("-");
}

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

QString table(const QString& title, const QStringList& head, const QVector<QStringList>& rows)
{
    QVector<int> widths;
    for (const QString& h : head)
        widths << h.size();
    for (const QStringList& r : rows)
        for (int i = 0; i < r.size(); ++i)
            widths[i] = std::max(widths[i], int(r[i].size()));
    QString out = "\n" + title + "\n";
    out += row(head, widths);
    QStringList rules;
    for (int w : widths)
        rules << QString(w, '-');
    out += rules.join("  ") + "\n";
    for (const QStringList& r : rows)
        out += row(r, widths);
    if (rows.isEmpty())
        out += "(none)\n";
    return out;
}

QVector<QStringList> yieldRows(const QVector<tcResultsReport::tsYield>& yields)
{
    QVector<QStringList> rows;
    for (const auto& y : yields)
        rows << QStringList{y.key, QString::number(y.runs), QString::number(y.boards),
                            percent(y.firstPass, y.boards), percent(y.finalPass, y.boards)};
    return rows;
}

const QStringList cYieldHead{"group", "runs", "boards", "first-pass yield", "final yield"};

QVector<QStringList> paretoRows(const tcResultsReport& report)
{
    int total = 0;
    for (const auto& c : report.pareto)
        total += c.count;
    int running = 0;
    QVector<QStringList> rows;
    for (const auto& c : report.pareto) {
        running += c.count;
        rows << QStringList{c.code, QString::number(c.count), percent(c.count, total), percent(running, total)};
    }
    return rows;
}

QVector<QStringList> retestRows(const tcResultsReport& report)
{
    QVector<QStringList> rows;
    for (const auto& r : report.retests)
        rows << QStringList{QString::number(r.serial), QString::number(r.runs), QString::number(r.passes),
                            r.lastPassed ? "passed" : "failed", r.stations};
    return rows;
}

QVector<QStringList> sectionRows(const tcResultsReport& report)
{
    QVector<QStringList> rows;
    for (const auto& s : report.sections)
        rows << QStringList{s.section, QString::number(s.runs), QString::number(s.medianMs / 1000.0, 'f', 1),
                            QString::number(s.p90Ms / 1000.0, 'f', 1)};
    return rows;
}

QVector<QStringList> wearRows(const tcResultsReport& report)
{
    QVector<QStringList> rows;
    for (const auto& w : report.wear)
        rows << QStringList{w.board, QString::number(w.serial), w.station,
                            QString::number(w.insertions) + " / " + QString::number(w.maximum),
                            percent(w.insertions, w.maximum)};
    return rows;
}

QVector<QStringList> historyRows(const tcResultsReport& report)
{
    QVector<QStringList> rows;
    for (const auto& r : report.serialRuns)
        rows << QStringList{r.start, r.station, r.workOrder, r.passed ? "passed" : "failed", r.codes};
    return rows;
}

QString esc(const QString& text)
{
    return text.toHtmlEscaped();
}

QString htmlTable(const QString& title, const QStringList& head, const QVector<QStringList>& rows)
{
    QString out = "<h2>" + esc(title) + "</h2>\n<table><tr>";
    for (const QString& h : head)
        out += "<th>" + esc(h) + "</th>";
    out += "</tr>\n";
    for (const QStringList& r : rows) {
        out += "<tr>";
        for (const QString& cell : r)
            out += "<td>" + esc(cell) + "</td>";
        out += "</tr>\n";
    }
    if (rows.isEmpty())
        out += "<tr><td colspan=\"" + QString::number(head.size()) + "\">(none)</td></tr>\n";
    return out + "</table>\n";
}

// Two bars per day: first-pass and final yield, 0 to 100 %.
QString yieldChart(const QVector<tcResultsReport::tsYield>& yields)
{
    const int groups = std::max(1, int(yields.size()));
    const double slot = double(cChartWidth - 60) / groups;
    const double bar = std::min(40.0, slot / 2.5);
    QString svg = QString("<svg class=\"chart\" id=\"yield-chart\" xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" "
                          "height=\"%2\" role=\"img\" aria-label=\"yield per day\">\n")
                      .arg(cChartWidth)
                      .arg(cBarArea + 60);
    svg += QString("<line x1=\"50\" y1=\"%1\" x2=\"%2\" y2=\"%1\" stroke=\"#444\"/>\n").arg(cBarArea + 10).arg(cChartWidth);
    for (int pct : {0, 50, 100})
        svg += QString("<text x=\"5\" y=\"%1\" font-size=\"11\">%2%</text>\n").arg(cBarArea + 14 - pct * cBarArea / 100).arg(pct);
    for (int i = 0; i < yields.size(); ++i) {
        const auto& y = yields[i];
        const double x = 55 + i * slot;
        const double first = y.boards ? double(y.firstPass) / y.boards : 0;
        const double final = y.boards ? double(y.finalPass) / y.boards : 0;
        svg += QString("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\"><title>%6 first pass %7</title></rect>\n")
                   .arg(x).arg(cBarArea + 10 - first * cBarArea).arg(bar).arg(first * cBarArea).arg(cFirstPassColour)
                   .arg(esc(y.key), percent(y.firstPass, y.boards));
        svg += QString("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\"><title>%6 final %7</title></rect>\n")
                   .arg(x + bar).arg(cBarArea + 10 - final * cBarArea).arg(bar).arg(final * cBarArea).arg(cFinalColour)
                   .arg(esc(y.key), percent(y.finalPass, y.boards));
        svg += QString("<text x=\"%1\" y=\"%2\" font-size=\"11\">%3</text>\n").arg(x).arg(cBarArea + 28).arg(esc(y.key));
    }
    return svg + "</svg>\n";
}

// Bars by count, largest first, with the cumulative share as a line.
QString paretoChart(const tcResultsReport& report)
{
    const auto& codes = report.pareto;
    int total = 0;
    int most = 1;
    for (const auto& c : codes) {
        total += c.count;
        most = std::max(most, c.count);
    }
    const int groups = std::max(1, int(codes.size()));
    const double slot = double(cChartWidth - 60) / groups;
    QString svg = QString("<svg class=\"chart\" id=\"pareto-chart\" xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" "
                          "height=\"%2\" role=\"img\" aria-label=\"failure codes\">\n")
                      .arg(cChartWidth)
                      .arg(cBarArea + 60);
    QStringList points;
    int running = 0;
    for (int i = 0; i < codes.size(); ++i) {
        const auto& c = codes[i];
        const double x = 55 + i * slot;
        const double h = double(c.count) / most * cBarArea;
        running += c.count;
        svg += QString("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\"><title>%6: %7</title></rect>\n")
                   .arg(x).arg(cBarArea + 10 - h).arg(std::min(60.0, slot * 0.7)).arg(h).arg(cParetoColour).arg(esc(c.code)).arg(c.count);
        svg += QString("<text x=\"%1\" y=\"%2\" font-size=\"11\">%3</text>\n").arg(x).arg(cBarArea + 28).arg(esc(c.code));
        points << QString("%1,%2").arg(x + std::min(60.0, slot * 0.7) / 2).arg(cBarArea + 10 - double(running) / std::max(1, total) * cBarArea);
    }
    if (!points.isEmpty())
        svg += "<polyline fill=\"none\" stroke=\"#222\" stroke-width=\"2\" points=\"" + points.join(' ') + "\"/>\n";
    return svg + "</svg>\n";
}

// One bar per fixture board, its length the share of its maximum.
QString wearChart(const tcResultsReport& report)
{
    constexpr int cRow = 22;
    const int height = std::max(1, int(report.wear.size())) * cRow + 20;
    QString svg = QString("<svg class=\"chart\" id=\"wear-chart\" xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" "
                          "height=\"%2\" role=\"img\" aria-label=\"fixture wear\">\n")
                      .arg(cChartWidth)
                      .arg(height);
    const double full = cChartWidth - 300;
    for (int i = 0; i < report.wear.size(); ++i) {
        const auto& w = report.wear[i];
        const double share = std::min(1.0, double(w.insertions) / std::max(1, w.maximum));
        const int y = 10 + i * cRow;
        svg += QString("<text x=\"0\" y=\"%1\" font-size=\"11\">%2</text>\n")
                   .arg(y + 14).arg(esc(w.board + " " + QString::number(w.serial) + " @ " + w.station));
        svg += QString("<rect x=\"280\" y=\"%1\" width=\"%2\" height=\"16\" fill=\"#e2e8f0\"/>\n").arg(y).arg(full);
        svg += QString("<rect x=\"280\" y=\"%1\" width=\"%2\" height=\"16\" fill=\"%3\"><title>%4 / %5</title></rect>\n")
                   .arg(y).arg(share * full).arg(cWearColour).arg(w.insertions).arg(w.maximum);
    }
    return svg + "</svg>\n";
}
} // namespace

QString text(const tcResultsReport& report)
{
    QString out = QString("Runs: %1\n").arg(report.totalRuns);
    if (!report.serialRuns.isEmpty())
        out += table("Runs of the serial number", {"start", "station", "work order", "result", "failure codes"},
                     historyRows(report));
    out += table("Yield per day", cYieldHead, yieldRows(report.byDay));
    out += table("Yield per work order", cYieldHead, yieldRows(report.byWorkOrder));
    out += table("Yield per station", cYieldHead, yieldRows(report.byStation));
    out += table("Yield per part number", cYieldHead, yieldRows(report.byPartNumber));
    out += table("Failure codes (Pareto)", {"code", "count", "share", "cumulative"}, paretoRows(report));
    out += table("Retests per serial number", {"serial", "runs", "passed", "last run", "stations"}, retestRows(report));
    out += table("Time per section (s)", {"section", "runs", "median", "90th percentile"}, sectionRows(report));
    out += table("Fixture board wear", {"board", "serial", "station", "insertions", "of maximum"}, wearRows(report));
    return out;
}

QString html(const tcResultsReport& report, const QString& source)
{
    QString out = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
                  "<title>Production test report</title>\n"
                  "<style>body{font-family:sans-serif;margin:20px;color:#1a202c}"
                  "table{border-collapse:collapse;margin-bottom:12px}"
                  "th,td{border:1px solid #cbd5e0;padding:3px 8px;text-align:left}"
                  "th{background:#edf2f7}.chart{display:block;margin:8px 0 16px}</style>\n"
                  "</head><body>\n";
    out += "<h1>Production test report</h1>\n<p>Source: " + esc(source) + " &mdash; "
           + QString::number(report.totalRuns) + " runs</p>\n";
    if (!report.serialRuns.isEmpty())
        out += htmlTable("Runs of the serial number", {"start", "station", "work order", "result", "failure codes"},
                         historyRows(report));
    out += "<h2>Yield per day</h2>\n<p>Blue: first-pass yield; green: final yield.</p>\n" + yieldChart(report.byDay);
    out += htmlTable("Yield per day", cYieldHead, yieldRows(report.byDay));
    out += htmlTable("Yield per work order", cYieldHead, yieldRows(report.byWorkOrder));
    out += htmlTable("Yield per station", cYieldHead, yieldRows(report.byStation));
    out += htmlTable("Yield per part number", cYieldHead, yieldRows(report.byPartNumber));
    out += "<h2>Failure codes (Pareto)</h2>\n" + paretoChart(report);
    out += htmlTable("Failure codes", {"code", "count", "share", "cumulative"}, paretoRows(report));
    out += htmlTable("Retests per serial number", {"serial", "runs", "passed", "last run", "stations"},
                     retestRows(report));
    out += htmlTable("Time per section (s)", {"section", "runs", "median", "90th percentile"}, sectionRows(report));
    out += "<h2>Fixture board wear</h2>\n" + wearChart(report);
    out += htmlTable("Fixture board wear", {"board", "serial", "station", "insertions", "of maximum"},
                     wearRows(report));
    return out + "</body></html>\n";
}
} // namespace tnReportWriter
