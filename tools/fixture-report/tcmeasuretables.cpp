/*
 * Turns tcMeasureStats rows into tcReportTable tables in one of two styles. eNumbers, used for
 * machine-readable output, writes figures through tnReportTables::number and leaves absent values
 * empty. Any other style writes six significant digits, "-" for an absent value and Cpk with two
 * decimals. summary gives one line per stats row; outside lists each row's stored failing runs.
 * Its per-row overload pairs with anchor and title, so one measurement's table can be placed and
 * named on the page.
 */
#include "tcmeasuretables.h"
#include <QCryptographicHash>

namespace tnMeasureTables {
namespace {
using tnReportTables::eNumbers;
using tnReportTables::teStyle;

const char* const cNone = "-";
const char* const cMore = "(%1 more)";
const QStringList cSummaryHead{"part number", "measurement", "unit", "low", "high", "count", "mean",
                               "standard deviation", "min", "max", "fails", "Cpk"};
const QStringList cOutsideHead{"part number", "measurement", "start", "station", "serial", "value", "unit", "low",
                               "high"};
constexpr int cShownDigits = 6;
// Applies only outside eNumbers: Cpk is rounded to two decimals rather than shown to six
// significant digits.
constexpr int cCpkDecimals = 2;

QString figure(double value, teStyle style)
{
    return style == eNumbers ? tnReportTables::number(value) : shown(value);
}

// An absent value is an empty cell in eNumbers, so a spreadsheet sees a blank, and "-" otherwise.
// With isCpk and a shown style, 1.33333 becomes "1.33"; in eNumbers the full number is kept.
QString optionalFigure(const std::optional<double>& value, teStyle style, bool isCpk = false)
{
    if (!value)
        return style == eNumbers ? QString() : QString(cNone);
    if (isCpk && style != eNumbers)
        return QString::number(*value, 'f', cCpkDecimals);
    return figure(*value, style);
}

QVector<QStringList> outsideRows(const tcMeasureStats::tsRow& row, teStyle style)
{
    QVector<QStringList> rows;
    for (const auto& o : row.outside)
        rows << QStringList{row.partNumber, row.name,      o.start,         o.station,
                            QString::number(o.serial), figure(o.value, style), row.unit,
                            bound(row.low, style),   bound(row.high, style)};
    // Shown, the rest is counted under the list; as numbers, the summary's
    // "unlisted fails" has it.
    const int more = row.fails - row.outside.size();
    // fails counts every failing value, while outside holds at most cMaxOutside. For example, 27
    // fails with 20 listed adds a ninth-cell-wide row reading "(7 more)" under the part number and
    // name, with the other cells blank.
    if (more > 0 && style != eNumbers)
        rows << QStringList{row.partNumber, row.name, QString(cMore).arg(more), "", "", "", "", "", ""};
    return rows;
}
} // namespace

QString shown(double value)
{
    return QString::number(value, 'g', cShownDigits);
}

QString bound(const std::optional<double>& value, teStyle style)
{
    return optionalFigure(value, style);
}

tcReportTable summary(const tcMeasureStats& stats, teStyle style)
{
    const bool numbers = style == eNumbers;
    // Columns 3 to 11 (low through Cpk) are numbers; part number, name and unit are text.
    tcReportTable table{"measurements", "Measurements per part number", cSummaryHead, {}, {},
                        {3, 4, 5, 6, 7, 8, 9, 10, 11}};
    if (numbers) {
        // In eNumbers the unlisted count becomes column 12, a number of its own, in place of the
        // "(n more)" rows that shown styles append to the outside table.
        table.head << "unlisted fails";
        table.numberColumns << 12;
    }
    for (const auto& r : stats.rows) {
        QStringList cells{r.partNumber,
                          r.name,
                          r.unit,
                          bound(r.low, style),
                          bound(r.high, style),
                          QString::number(r.count),
                          figure(r.mean, style),
                          optionalFigure(r.sd, style),
                          figure(r.min, style),
                          figure(r.max, style),
                          QString::number(r.fails),
                          optionalFigure(r.cpk, style, true)};
        if (numbers)
            cells << QString::number(r.fails - r.outside.size());
        table.rows << cells;
    }
    return table;
}

tcReportTable outside(const tcMeasureStats& stats, teStyle style)
{
    // Columns 4, 5, 7 and 8 are serial, value, low and high in cOutsideHead.
    tcReportTable table{"measurements-outside",
                        QString("Runs outside limits (the latest %1 of each measurement)")
                            .arg(tcMeasureStats::cMaxOutside),
                        cOutsideHead, {}, {}, {4, 5, 7, 8}};
    for (const auto& r : stats.rows)
        table.rows << outsideRows(r, style);
    return table;
}

tcReportTable outside(const tcMeasureStats::tsRow& row, teStyle style)
{
    // The table id is the row's anchor plus "-outside", so it follows the same fragment as the
    // row's other content.
    tcReportTable table{anchor(row) + "-outside", "Runs outside limits of " + title(row), cOutsideHead, {}, {},
                        {4, 5, 7, 8}};
    table.rows = outsideRows(row, style);
    return table;
}

QString title(const tcMeasureStats::tsRow& row)
{
    QStringList about;
    if (!row.unit.isEmpty())
        about << row.unit;
    if (row.low && row.high)
        about << QString("limits %1 .. %2").arg(shown(*row.low), shown(*row.high));
    else if (row.low)
        about << "low limit " + shown(*row.low);
    else if (row.high)
        about << "high limit " + shown(*row.high);
    else
        about << "no limits";
    return QString("%1 %2 (%3)").arg(row.partNumber, row.name, about.join(", "));
}

// Part numbers and names are outside text: a digest of them, and of the
// unit and limits, makes the fragment.
QString anchor(const tcMeasureStats::tsRow& row)
{
    // Limits are written with eNumbers, so they carry full precision and an absent limit is empty.
    // The 0x1f separator keeps field boundaries fixed, so part "A" with name "BC" differs from
    // part "AB" with name "C".
    const QString key = QStringList{row.partNumber, row.name, row.unit, bound(row.low, eNumbers),
                                    bound(row.high, eNumbers)}
                            .join(QChar(0x1f));
    // The prefix makes the fragment start with a letter, and the rest is only hex digits: the
    // first 16 of the SHA-1, or 64 bits. Distinct rows get distinct fragments as long as those
    // bits do not collide.
    return "measure-"
           + QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
}
} // namespace tnMeasureTables
