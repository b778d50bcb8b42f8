/*
 * Builds each of the page's four charts as one self-contained SVG string. Small helpers write
 * escaped text, axis-coloured lines, filled rects with hover titles, and axes, all coordinates
 * formatted with one decimal. Each chart first builds its body, learning how far its labels reach
 * below the plot, and only then calls open(), because the SVG height depends on that. Charts share
 * a 760 px wide canvas whose plot area starts 16 px down and is 200 px high. The bar charts split
 * their horizontal span into equal slots, one per item.
 */
#include "tcreportcharts.h"
#include "tcreportescape.h"
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace tnReportCharts {
namespace {
const char* const cFirstPassColour = "#2b6cb0";
const char* const cFinalColour = "#38a169";
const char* const cParetoColour = "#c53030";
const char* const cWearColour = "#d69e2e";
const char* const cWarnColour = "#dd6b20";
const char* const cLimitColour = "#c53030";
const char* const cBoxColour = "#805ad5";
const char* const cAxisColour = "#444";
constexpr int cWidth = 760;
constexpr int cPlotHeight = 200;
constexpr int cTop = 16;
constexpr int cLeft = 64;
constexpr int cFontSize = 11;
// Wider than any glyph of the page's sans-serif at 11 px, so that an
// estimate never falls short of the drawn label.
constexpr double cCharWidth = 7.4;
constexpr double cLabelGap = 10;
constexpr double cLineHeight = 15;
constexpr int cMaxLabelChars = 40;

// Every coordinate passes through here, so all of them carry exactly one decimal.
QString num(double v)
{
    return QString::number(v, 'f', 1);
}

double labelWidth(const QString& label)
{
    // The estimate is taken from the visible form of the label, since that is what is drawn: 10
    // characters give 74 px.
    return tnReportEscape::visible(label).size() * cCharWidth;
}

QString shortened(const QString& label)
{
    // A label over 40 characters keeps its first 39 plus an ellipsis, 40 in all.
    return label.size() <= cMaxLabelChars ? label : label.left(cMaxLabelChars - 1) + QChar(0x2026);
}

QString open(const QString& id, const QString& label, double height)
{
    return QString("<svg class=\"chart\" id=\"%1\" xmlns=\"http://www.w3.org/2000/svg\" width=\"%2\" height=\"%3\" "
                   "role=\"img\" aria-label=\"%4\" font-family=\"sans-serif\" font-size=\"%5\">\n")
        .arg(id, QString::number(cWidth), num(height), label, QString::number(cFontSize));
}

QString text(double x, double y, const QString& content, const char* anchor, const QString& extra = QString())
{
    // content is escaped here; extra carries raw attributes, such as the rotation upright adds.
    return QString("<text x=\"%1\" y=\"%2\" text-anchor=\"%3\"%4>%5</text>\n")
        .arg(num(x), num(y), anchor, extra, tnReportEscape::html(content));
}

// Reads bottom to top, its end at (x, y).
QString upright(double x, double y, const QString& content, const char* anchor)
{
    // Rotating by -90 about the anchor point makes the text run upward. With "end", the text
    // finishes at (x, y) and hangs below it.
    return text(x, y, content, anchor, QString(" transform=\"rotate(-90 %1 %2)\"").arg(num(x), num(y)));
}

QString line(double x1, double y1, double x2, double y2, const QString& style = QString())
{
    // The stroke is always the axis colour; style can only add further attributes such as a width.
    return QString("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" stroke=\"%5\"%6/>\n")
        .arg(num(x1), num(y1), num(x2), num(y2), cAxisColour, style);
}

QString rect(double x, double y, double w, double h, const char* colour, const QString& title)
{
    // The title child is the tooltip a browser shows when hovering over the bar.
    return QString("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\"><title>%6</title></rect>\n")
        .arg(num(x), num(y), num(w), num(h), colour, tnReportEscape::html(title));
}

// A step of 1, 2 or 5 times a power of ten that gives at most `ticks`
// steps up to `most`.
double niceStep(double most, int ticks)
{
    // A non-positive maximum falls back to a step of 1, and the log of zero is never taken.
    if (most <= 0)
        return 1;
    // For example, most 37 with 5 ticks gives raw 7.4 and power 1. The values 1, 2 and 5 fall
    // short, so the step is 10, and pareto rounds the top to 40.
    const double raw = most / ticks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * power >= raw)
            return m * power;
    }
    return 10 * power;
}

// A vertical axis at `x` from 0 at the plot's bottom to `top` value, tick
// labels on the side `left` says, its title turned upright at `titleX`.
QString verticalAxis(double x, double top, double step, bool left, const QString& suffix, const QString& title,
                     double titleX)
{
    const double bottom = cTop + cPlotHeight;
    QString svg = line(x, cTop, x, bottom);
    // Half a step of slack keeps the top tick when repeated floating additions land just above
    // top. Value 0 maps to the bottom and top maps to cTop.
    for (double v = 0; v <= top + step / 2; v += step) {
        const double y = bottom - v / top * cPlotHeight;
        svg += line(left ? x - 5 : x, y, left ? x : x + 5, y);
        // Lowering the label by 4 px roughly centres 11 px text on its tick.
        svg += text(left ? x - 8 : x + 8, y + 4, QString::number(v, 'g', 6) + suffix, left ? "end" : "start");
    }
    return svg + upright(titleX, cTop + cPlotHeight / 2.0, title, "middle");
}

// Labels under `count` slots from `left`, `slot` wide: flat and thinned
// while that is enough, else upright and thinned. Returns the height
// they take below the axis.
double slotLabels(QString& svg, const QStringList& labels, double left, double slot, bool mayTurn)
{
    const double bottom = cTop + cPlotHeight;
    double widest = 0;
    for (const QString& l : labels)
        widest = std::max(widest, labelWidth(l));
    // Labels stay flat when turning is not allowed or when the widest one plus a gap fits in a
    // slot.
    const bool flat = !mayTurn || widest + cLabelGap <= slot;
    // A flat label needs its full width of room; upright labels stand side by side and need only a
    // line height.
    const double room = flat ? widest + cLabelGap : cLineHeight + 4;
    // Only every step-th label is drawn. For example, a 20 px slot and a 66 px flat label need 76
    // px, so step is 4 and labels 0, 4, 8 and so on appear. Upright, 19 px of room gives step 1.
    const int step = std::max(1, int(std::ceil(room / slot)));
    for (int i = 0; i < labels.size(); i += step) {
        const double x = left + (i + 0.5) * slot;
        svg += line(x, bottom, x, bottom + 4);
        svg += flat ? text(x, bottom + 20, labels[i], "middle") : upright(x + 4, bottom + 10, labels[i], "end");
    }
    // Flat labels sit on a baseline 20 px down, so they take 26 px. Upright ones hang from 10 px
    // down, taking the widest label plus 16.
    return flat ? 26 : widest + 16;
}
} // namespace

// Bars per day of first-pass and final yield, their trend as lines.
QString yieldTrend(const QVector<tcResultsReport::tsYield>& days)
{
    const double right = cWidth - 24;
    const double bottom = cTop + cPlotHeight;
    // Clamping to at least one slot avoids dividing by zero when there are no days.
    const double slot = (right - cLeft) / std::max(1, int(days.size()));
    // Each bar is 40 % of the slot, clamped to 1 to 18 px. First-pass sits left of the slot centre
    // and final sits right of it.
    const double bar = std::max(1.0, std::min(18.0, slot * 0.4));
    // The yield axis is fixed at 0 to 100 % in steps of 25, so a fraction maps straight onto the
    // plot height.
    QString body = verticalAxis(cLeft, 100, 25, true, "%", "yield", 16);
    body += line(cLeft, bottom, right, bottom);
    QStringList first;
    QStringList final;
    QStringList labels;
    for (int i = 0; i < days.size(); ++i) {
        const auto& d = days[i];
        const double centre = cLeft + (i + 0.5) * slot;
        // A day with no boards draws a zero-height bar instead of dividing by zero.
        const double f = d.boards ? double(d.firstPass) / d.boards : 0;
        const double l = d.boards ? double(d.finalPass) / d.boards : 0;
        body += rect(centre - bar, bottom - f * cPlotHeight, bar, f * cPlotHeight, cFirstPassColour,
                     QString("%1 first pass %2 of %3").arg(d.key, QString::number(d.firstPass), QString::number(d.boards)));
        body += rect(centre, bottom - l * cPlotHeight, bar, l * cPlotHeight, cFinalColour,
                     QString("%1 final %2 of %3").arg(d.key, QString::number(d.finalPass), QString::number(d.boards)));
        first << num(centre) + "," + num(bottom - f * cPlotHeight);
        final << num(centre) + "," + num(bottom - l * cPlotHeight);
        labels << d.key;
    }
    // A line needs two points, so a single day shows bars only.
    for (const auto& [points, colour] : {qMakePair(first, cFirstPassColour), qMakePair(final, cFinalColour)}) {
        if (points.size() > 1)
            body += QString("<polyline fill=\"none\" stroke=\"%1\" stroke-width=\"2\" points=\"%2\"/>\n")
                        .arg(colour, points.join(' '));
    }
    // Dates are never turned: they stay flat and are thinned when slots are narrow.
    const double below = slotLabels(body, labels, cLeft, slot, false);
    body += text((cLeft + right) / 2, bottom + below + 16, "day of the boards' first run", "middle");
    // The height covers the plot, the label band and 24 px for the axis title, which sits 16 px
    // under the labels.
    return open("yield-chart", "yield per day", bottom + below + 24) + body + "</svg>\n";
}

// Failed runs per code, most first, with the cumulative share as a line
// on its own axis.
QString pareto(const QVector<tcResultsReport::tsCode>& codes)
{
    // The right margin leaves room for the second axis, with its tick labels and upright title.
    const double right = cWidth - 72;
    const double bottom = cTop + cPlotHeight;
    int total = 0;
    // Starting at 1 gives a positive step and top even with no codes or only zero counts.
    int most = 1;
    for (const auto& c : codes) {
        total += c.count;
        most = std::max(most, c.count);
    }
    const double step = niceStep(most, 5);
    // The top is rounded up to a whole step, so the highest bar never leaves the plot.
    const double top = std::ceil(most / step) * step;
    QString body = verticalAxis(cLeft, top, step, true, "", "failed runs", 16);
    body += verticalAxis(right, 100, 25, false, "%", "cumulative share", cWidth - 14);
    body += line(cLeft, bottom, right, bottom);
    const double slot = (right - cLeft) / std::max(1, int(codes.size()));
    const double bar = std::min(48.0, slot * 0.7);
    QStringList points;
    QStringList labels;
    int running = 0;
    for (int i = 0; i < codes.size(); ++i) {
        const auto& c = codes[i];
        const double centre = cLeft + (i + 0.5) * slot;
        const double h = c.count / top * cPlotHeight;
        running += c.count;
        body += rect(centre - bar / 2, bottom - h, bar, h, cParetoColour,
                     QString("%1: %2 failed runs. %3").arg(c.code, QString::number(c.count), c.text));
        // The running sum over the total places the last point at 100 %. Clamping total to at
        // least 1 avoids dividing by zero when every count is zero.
        points << num(centre) + "," + num(bottom - double(running) / std::max(1, total) * cPlotHeight);
        labels << c.code;
    }
    if (!points.isEmpty())
        body += "<polyline fill=\"none\" stroke=\"#222\" stroke-width=\"2\" points=\"" + points.join(' ') + "\"/>\n";
    // Codes may turn upright when flat labels would not fit their slots.
    const double below = slotLabels(body, labels, cLeft, slot, true);
    body += text((cLeft + right) / 2, bottom + below + 16, "failure code", "middle");
    return open("pareto-chart", "failure codes", bottom + below + 24) + body + "</svg>\n";
}

// One row per section: whiskers from the 10th to the 90th percentile, a
// box from the 25th to the 75th, a line at the median.
QString sectionTimes(const QVector<tcResultsReport::tsSection>& sections)
{
    constexpr double cRow = 26;
    constexpr double cPlotLeft = 300;
    const double right = cWidth - 30;
    // Starting at 1 ms keeps top positive when there are no sections or all times are zero.
    qint64 longest = 1;
    for (const auto& s : sections)
        longest = std::max(longest, s.p90Ms);
    // The scale is in seconds and set by the 90th percentile, where the whiskers end. For example,
    // 41235 ms is 41.235 s; with 6 ticks the raw step is 6.9, so the step is 10 and the top is 50.
    const double step = niceStep(longest / 1000.0, 6);
    const double top = std::ceil(longest / 1000.0 / step) * step;
    // Maps milliseconds to x between cPlotLeft and right, against the rounded top.
    const auto at = [&](qint64 ms) { return cPlotLeft + ms / 1000.0 / top * (right - cPlotLeft); };
    QString body;
    // The time axis sits just under the last section row, 10 px of margin plus one row each.
    const double axisY = 10 + sections.size() * cRow;
    for (int i = 0; i < sections.size(); ++i) {
        const auto& s = sections[i];
        const double mid = 10 + i * cRow + cRow / 2;
        body += text(cPlotLeft - 10, mid + 4, shortened(s.section), "end");
        body += line(at(s.p10Ms), mid, at(s.p90Ms), mid);
        body += line(at(s.p10Ms), mid - 5, at(s.p10Ms), mid + 5) + line(at(s.p90Ms), mid - 5, at(s.p90Ms), mid + 5);
        // A box at least 1 px wide stays visible when the 25th and 75th percentiles coincide.
        body += rect(at(s.p25Ms), mid - 8, std::max(1.0, at(s.p75Ms) - at(s.p25Ms)), 16, cBoxColour,
                     QString("%1: median %2 s").arg(s.section, QString::number(s.medianMs / 1000.0, 'f', 1)));
        // Drawn after the box, the white median line shows on top of it.
        body += QString("<line x1=\"%1\" y1=\"%2\" x2=\"%1\" y2=\"%3\" stroke=\"#fff\" stroke-width=\"2\"/>\n")
                    .arg(num(at(s.medianMs)), num(mid - 8), num(mid + 8));
    }
    body += line(cPlotLeft, axisY, right, axisY);
    for (double v = 0; v <= top + step / 2; v += step) {
        const double x = cPlotLeft + v / top * (right - cPlotLeft);
        body += line(x, axisY, x, axisY + 4) + text(x, axisY + 18, QString::number(v, 'g', 6), "middle");
    }
    body += text((cPlotLeft + right) / 2, axisY + 36, "seconds", "middle");
    return open("section-chart", "time per section", axisY + 44) + body + "</svg>\n";
}

// One bar per fixture board and station against its maximum, with the
// marks where the panel warns (75 % and 90 %).
QString wear(const QVector<tcResultsReport::tsWear>& boards)
{
    constexpr double cRow = 22;
    constexpr double cPlotLeft = 300;
    constexpr double cFirstRow = 26;
    const double full = cWidth - 40 - cPlotLeft;
    const int maximum = tcResultsReport::cMaxInsertions;
    // Every bar is scaled against cMaxInsertions, not its own maximum, which only the tooltip
    // shows. Values past the maximum stop at the end of the track.
    const auto at = [&](double insertions) { return cPlotLeft + std::min(1.0, insertions / maximum) * full; };
    // At least one row height is reserved, so the mark lines have length even with no boards.
    const double last = cFirstRow + std::max(1, int(boards.size())) * cRow;
    QString body;
    QString marks;
    const QList<QPair<int, QString>> ticks = {{0, "0"},
                                              {maximum / 2, QString::number(maximum / 2)},
                                              {maximum * 75 / 100, "75 %"},
                                              {maximum * 90 / 100, "90 %"},
                                              {maximum, QString::number(maximum)}};
    for (const auto& [value, label] : ticks) {
        // Only the 75 % and 90 % ticks are dashed warn marks; the maximum is drawn in the limit
        // colour, while 0 and the half stay in the axis colour.
        const bool mark = value > 0 && value < maximum && label.endsWith('%');
        body += text(at(value), 14, label, "middle");
        marks += QString("<line x1=\"%1\" y1=\"18\" x2=\"%1\" y2=\"%2\" stroke=\"%3\"%4/>\n")
                    .arg(num(at(value)), num(last), value == maximum ? cLimitColour : mark ? cWarnColour : cAxisColour,
                         mark ? " stroke-dasharray=\"4 3\"" : "");
    }
    for (int i = 0; i < boards.size(); ++i) {
        const auto& w = boards[i];
        const double y = cFirstRow + i * cRow;
        body += text(cPlotLeft - 10, y + 13, shortened(QString("%1 %2 @ %3").arg(w.board, QString::number(w.serial), w.station)), "end");
        // A grey full-length track, drawn under each bar, shows how much wear is left.
        body += QString("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"16\" fill=\"#e2e8f0\"/>\n")
                    .arg(num(cPlotLeft), num(y), num(full));
        body += rect(cPlotLeft, y, at(w.insertions) - cPlotLeft, 16, cWearColour,
                     QString("%1 / %2").arg(QString::number(w.insertions), QString::number(w.maximum)));
    }
    // The marks are added after all the bars because later SVG elements paint over earlier ones,
    // so the lines stay visible across the bars.
    body += marks;
    body += text(cPlotLeft + full / 2, last + 18, QString("insertions, of the %1 a board is built for").arg(maximum),
                 "middle");
    return open("wear-chart", "fixture wear", last + 26) + body + "</svg>\n";
}
} // namespace tnReportCharts
