/*
 * Draws a measurement's histogram and trend as SVG text on a fixed canvas. Both charts share one
 * frame: the plot lies between cLeft and cRight across and between cTop and cBottom down, the axes
 * are drawn first, tick values come from the same step routine, and the limits are red dashed
 * lines labelled LSL and USL. A caption sits below, and the total height is cBottom plus 44. Each
 * chart builds its body as a string of elements, then prefixes it with open, which sets the size
 * and an escaped label, and closes it.
 */
#include "tcmeasurecharts.h"
#include "tcreportescape.h"
#include <QDate>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace tnMeasureCharts {
namespace {
const char* const cBarColour = "#2b6cb0";
const char* const cRangeColour = "#a0aec0";
const char* const cMeanColour = "#2b6cb0";
const char* const cLimitColour = "#c53030";
const char* const cAxisColour = "#444";
const char* const cLowLabel = "LSL";
const char* const cHighLabel = "USL";
constexpr int cWidth = 760;
constexpr double cLeft = 64;
constexpr double cRight = cWidth - 48;
// Room above the plot for the limits' names.
constexpr double cTop = 30;
constexpr double cPlotHeight = 160;
constexpr double cBottom = cTop + cPlotHeight;
constexpr int cFontSize = 11;
constexpr double cLabelHeight = 14;
constexpr int cValueTicks = 6;
constexpr int cCountTicks = 4;

QString num(double v)
{
    // Every coordinate passes through here, so 12.345 is written as 12.3.
    return QString::number(v, 'f', 1);
}

QString open(const QString& id, const QString& label, double height)
{
    return QString("<svg class=\"chart\" id=\"%1\" xmlns=\"http://www.w3.org/2000/svg\" width=\"%2\" height=\"%3\" "
                   "role=\"img\" aria-label=\"%4\" font-family=\"sans-serif\" font-size=\"%5\">\n")
        .arg(id, QString::number(cWidth), num(height), tnReportEscape::html(label), QString::number(cFontSize));
}

QString text(double x, double y, const QString& content, const char* anchor, const QString& extra = QString())
{
    // extra is inserted as written after text-anchor; only content is escaped.
    return QString("<text x=\"%1\" y=\"%2\" text-anchor=\"%3\"%4>%5</text>\n")
        .arg(num(x), num(y), anchor, extra, tnReportEscape::html(content));
}

QString line(double x1, double y1, double x2, double y2, const char* colour = cAxisColour,
             const QString& style = QString())
{
    return QString("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" stroke=\"%5\"%6/>\n")
        .arg(num(x1), num(y1), num(x2), num(y2), colour, style);
}

QString limitLine(double x1, double y1, double x2, double y2)
{
    return line(x1, y1, x2, y2, cLimitColour, " stroke-width=\"2\" stroke-dasharray=\"6 3\"");
}

// A step of 1, 2 or 5 times a power of ten that gives at most `ticks`
// steps over `span`.
double niceStep(double span, int ticks)
{
    // A zero, negative or NaN span would break log10, so it gets a step of 1.
    if (!(span > 0))
        return 1;
    // E.g. a span of 37 over 6 ticks: raw is about 6.17 and power is 1; 1, 2 and 5 are too small,
    // so the step is 10.
    const double raw = span / ticks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * power >= raw)
            return m * power;
    }
    return 10 * power;
}

// The tick values from `from` to `to`, each a whole number of steps (so a
// zero is a zero, never 1e-17).
QVector<double> ticks(double from, double to, int most)
{
    const double step = niceStep(to - from, most);
    QVector<double> out;
    // The tolerance of a billionth of a step keeps the last tick when rounding puts k * step a
    // hair above to; 0 to 37 with step 10 gives 0, 10, 20 and 30.
    for (double k = std::ceil(from / step); k * step <= to + step * 1e-9; k += 1)
        out << k * step;
    return out;
}

QString tickLabel(double value)
{
    return QString::number(value, 'g', 6);
}

// The value range a chart shows: the values and the limits.
QPair<double, double> valueRange(const tcMeasureStats::tsRow& row)
{
    double first = row.low ? std::min(row.min, *row.low) : row.min;
    double last = row.high ? std::max(row.max, *row.high) : row.max;
    // Equal ends would make the scale divide by zero, so a half unit is added on each side; e.g. 5
    // to 5 becomes 4.5 to 5.5.
    if (!(last > first)) {
        first -= 0.5;
        last += 0.5;
    }
    return {first, last};
}
} // namespace

// Bars of the bins' counts over the value axis; the limits as dashed lines
// with their names beside them, LSL to the left of its line, USL to the
// right, so the two never meet.
QString histogram(const tcMeasureStats::tsRow& row, const QString& id)
{
    const double first = row.binStart;
    const double last = row.binStart + row.binWidth * row.bins.size();
    const auto x = [&](double v) { return cLeft + (v - first) / (last - first) * (cRight - cLeft); };
    // Starting at 1 keeps the count scale non-zero when every bin is empty.
    int most = 1;
    for (int count : row.bins)
        most = std::max(most, count);
    const QVector<double> countTicks = ticks(0, most, cCountTicks);
    // The last tick never exceeds most by more than the rounding tolerance, so the top is in
    // effect the largest count and the tallest bar reaches cTop.
    const double top = std::max(double(most), countTicks.isEmpty() ? 1.0 : countTicks.last());
    QString body = line(cLeft, cTop, cLeft, cBottom) + line(cLeft, cBottom, cRight, cBottom);
    for (double c : countTicks) {
        const double y = cBottom - c / top * cPlotHeight;
        body += line(cLeft - 5, y, cLeft, y) + text(cLeft - 8, y + 4, tickLabel(c), "end");
    }
    // Each bin gets an equal slot; std::max avoids dividing by zero when there are no bins.
    const double slot = (cRight - cLeft) / std::max(1, int(row.bins.size()));
    for (int i = 0; i < row.bins.size(); ++i) {
        if (row.bins[i] == 0)
            continue;
        const double h = row.bins[i] / top * cPlotHeight;
        const double from = first + i * row.binWidth;
        // Bars start half a unit into their slot and are one unit narrower than it, leaving a gap
        // between neighbours, but they are never under one unit wide; the title gives the bin's
        // value range and its count.
        body += QString("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\"><title>%6 .. %7: %8</title>"
                        "</rect>\n")
                    .arg(num(cLeft + i * slot + 0.5), num(cBottom - h), num(std::max(1.0, slot - 1)), num(h),
                         cBarColour, tnReportEscape::html(tickLabel(from)), tnReportEscape::html(tickLabel(from + row.binWidth)),
                         QString::number(row.bins[i]));
    }
    for (double v : ticks(first, last, cValueTicks))
        body += line(x(v), cBottom, x(v), cBottom + 4) + text(x(v), cBottom + 18, tickLabel(v), "middle");
    // The limit labels sit 10 units above the plot, in the room that cTop leaves.
    if (row.low)
        body += limitLine(x(*row.low), cTop, x(*row.low), cBottom)
                + text(x(*row.low) - 4, cTop - 10, cLowLabel, "end");
    if (row.high)
        body += limitLine(x(*row.high), cTop, x(*row.high), cBottom)
                + text(x(*row.high) + 4, cTop - 10, cHighLabel, "start");
    // The same caption text is built again in trend.
    const QString axis = row.unit.isEmpty() ? QString("value") : "value (" + row.unit + ")";
    body += text((cLeft + cRight) / 2, cBottom + 36, axis + ", runs per bar", "middle");
    return open(id, "histogram of " + row.name, cBottom + 44) + body + "</svg>\n";
}

// Per point (a day, or a stretch of days), a line from its lowest to its
// highest value and its mean on a line through all means; the limits drawn
// across with their names at the right, pushed apart when they are close.
QString trend(const tcMeasureStats::tsRow& row, const QString& id)
{
    const auto [first, last] = valueRange(row);
    // first and last are copied into the lambda because C++17 does not allow capturing structured
    // bindings.
    const auto y = [&, first = first, last = last](double v) {
        return cBottom - (v - first) / (last - first) * cPlotHeight;
    };
    QString body = line(cLeft, cTop, cLeft, cBottom) + line(cLeft, cBottom, cRight, cBottom);
    // The trend gets fewer value ticks than the histogram: 6 / 2 + 1 = 4.
    for (double v : ticks(first, last, cValueTicks / 2 + 1)) {
        body += line(cLeft - 5, y(v), cLeft, y(v)) + text(cLeft - 8, y(v) + 4, tickLabel(v), "end");
    }
    const QDate start = row.trend.isEmpty() ? QDate() : QDate::fromString(row.trend.first().firstDay, Qt::ISODate);
    // end is the day after the last point's stretch, so the span covers every day of that point.
    const QDate end = row.trend.isEmpty() ? QDate()
                                          : QDate::fromString(row.trend.last().firstDay, Qt::ISODate)
                                                .addDays(row.trend.last().days);
    // Without valid dates the span is 1 and x places every point at 0.5, the middle of the plot.
    const double span = start.isValid() && end.isValid() ? std::max<qint64>(1, start.daysTo(end)) : 1;
    const auto x = [&](const tcMeasureStats::tsPoint& p) {
        const QDate day = QDate::fromString(p.firstDay, Qt::ISODate);
        // A point sits at the middle of its stretch: one 2 days long that starts 3 days after
        // start is drawn at 4 of span days.
        const double at = day.isValid() && start.isValid() ? start.daysTo(day) + p.days / 2.0 : 0.5;
        return cLeft + at / span * (cRight - cLeft);
    };
    QStringList means;
    for (const auto& p : row.trend) {
        // y2 is at least one unit above y1, so a point whose min equals its max still shows a
        // short stroke.
        body += QString("<line x1=\"%1\" y1=\"%2\" x2=\"%1\" y2=\"%3\" stroke=\"%4\" stroke-width=\"3\"><title>%5: "
                        "%6 runs, mean %7, %8 .. %9</title></line>\n")
                    .arg(num(x(p)), num(y(p.min)), num(std::min(y(p.max), y(p.min) - 1)), cRangeColour, tnReportEscape::html(p.firstDay),
                         QString::number(p.count), tnReportEscape::html(tickLabel(p.mean)), tnReportEscape::html(tickLabel(p.min)),
                         tnReportEscape::html(tickLabel(p.max)));
        // The means are collected as "x,y" pairs and drawn as one polyline after all range lines,
        // so it lies on top of them.
        means << num(x(p)) + "," + num(y(p.mean));
    }
    if (!means.isEmpty())
        body += QString("<polyline fill=\"none\" stroke=\"%1\" stroke-width=\"1.5\" points=\"%2\"/>\n")
                    .arg(cMeanColour, means.join(' '));
    // Each label's baseline is 4 units below its line.
    double lowLabel = row.low ? y(*row.low) + 4 : 0;
    double highLabel = row.high ? y(*row.high) + 4 : 0;
    // Smaller y is higher up, so lowLabel - highLabel is the labels' vertical gap; under one label
    // height they are spread about their midpoint, e.g. 104 and 98 (a gap of 6) become 108 and 94.
    if (row.low && row.high && lowLabel - highLabel < cLabelHeight) {
        const double middle = (lowLabel + highLabel) / 2;
        lowLabel = middle + cLabelHeight / 2;
        highLabel = middle - cLabelHeight / 2;
    }
    if (row.low)
        body += limitLine(cLeft, y(*row.low), cRight, y(*row.low)) + text(cRight + 4, lowLabel, cLowLabel, "start");
    if (row.high)
        body += limitLine(cLeft, y(*row.high), cRight, y(*row.high))
                + text(cRight + 4, highLabel, cHighLabel, "start");
    if (start.isValid()) {
        body += text(cLeft, cBottom + 18, start.toString(Qt::ISODate), "start");
        // end is one day past the last day, so the label shows the day before it.
        body += text(cRight, cBottom + 18, end.addDays(-1).toString(Qt::ISODate), "end");
    }
    const QString axis = row.unit.isEmpty() ? QString("value") : "value (" + row.unit + ")";
    body += text((cLeft + cRight) / 2, cBottom + 36, axis + " per day: range and mean", "middle");
    return open(id, "trend of " + row.name, cBottom + 44) + body + "</svg>\n";
}
} // namespace tnMeasureCharts
