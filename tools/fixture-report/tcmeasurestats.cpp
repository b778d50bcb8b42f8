/*
 * Computes the measurements section's statistics per group (part number, name, unit and limits) in
 * passes over the database that must run in order. readDays creates the rows with their count,
 * fails, range and mean, plus per-day sums that trendOf turns into trend points. readBins then
 * uses each row's range and mean to fill the histogram bins and the sum of squares that gives the
 * standard deviation, and readOutside attaches the latest failing values. Cpk comes last, since it
 * needs the deviation. Query rows are matched to groups by a text key built from the group's
 * columns.
 */
#include "tcmeasurestats.h"
#include "tcmeasurequeries.h"
#include "tcreportqueries.h"
#include "tcresultsreport.h"
#include <QDate>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace {
const char* const cPostgresDriver = "QPSQL";
// Joins the key's parts so that part "A" with name "BC" and part "AB" with name "C" give different
// keys, as long as no text holds this character.
const QChar cKeySeparator(0x1f);

bool fail(const QSqlQuery& query, QString* error)
{
    *error = query.lastError().text();
    return false;
}

std::optional<double> bound(const QVariant& value)
{
    // A NULL column means the group has no such limit.
    return value.isNull() ? std::nullopt : std::optional<double>(value.toDouble());
}

QVariant boundValue(const std::optional<double>& value)
{
    // A null QVariant of type Double binds as NULL, which the statement matches through IS NOT
    // DISTINCT FROM.
    return value ? QVariant(*value) : QVariant(QVariant::Double);
}

QString boundKey(const QVariant& value)
{
    // 17 significant digits tell any two doubles apart, so limits that differ only far after the
    // decimal point stay separate groups.
    return value.isNull() ? QString() : QString::number(value.toDouble(), 'g', 17);
}

// Missing bounds first, then by value.
bool boundLess(const std::optional<double>& a, const std::optional<double>& b)
{
    // Two missing bounds compare equal; e.g. none < 1.5 < 2.0.
    return a.has_value() != b.has_value() ? !a.has_value() : a.has_value() && *a < *b;
}
} // namespace

std::optional<double> tcMeasureStats::cpk(std::optional<double> low, std::optional<double> high, double mean,
                                          std::optional<double> sd)
{
    if (!low || !high || !sd || *sd <= 0)
        return std::nullopt;
    // The nearer limit decides: low 9, high 11, mean 10.2 and sd 0.2 give min(0.8, 1.2) / 0.6,
    // about 1.33.
    return std::min(*high - mean, mean - *low) / (3 * *sd);
}

std::optional<double> tcMeasureStats::sampleSd(double squares, int count)
{
    // With fewer than two values the n - 1 divisor would be zero or below.
    if (count < 2)
        return std::nullopt;
    // A negative sum is clamped to 0 before the square root.
    return std::sqrt(std::max(0.0, squares) / (count - 1));
}

bool tcMeasureStats::compute(QSqlDatabase db, int schemaVersion, const tcReportFilter& filter, QString* error)
{
    rows.clear();
    // A schema without the measurements table gives an empty section, not an error.
    if (schemaVersion < tnMeasureQueries::cFirstVersion)
        return true;
    const QString condition = tnReportQueries::condition(schemaVersion, filter);
    QVector<QVector<tsDay>> days;
    if (!readDays(db, condition, filter, days, error))
        return false;
    // days lines up with rows by index, because readDays reorders both with the same permutation.
    for (int i = 0; i < rows.size(); ++i)
        rows[i].trend = trendOf(days[i]);
    // Groups go in chunks of cGroupsPerQuery, each with its own statement, so a statement binds at
    // most nine values per group in the chunk, plus the filter's values.
    for (int first = 0; first < rows.size(); first += cGroupsPerQuery) {
        if (!readBins(db, condition, filter, first, std::min(int(rows.size()), first + cGroupsPerQuery), error))
            return false;
    }
    if (!readOutside(db, condition, filter, error))
        return false;
    // This runs after readBins has set sd; a group without both limits, or with fewer than two
    // values, gets no Cpk.
    for (tsRow& row : rows)
        row.cpk = cpk(row.low, row.high, row.mean, row.sd);
    return true;
}

bool tcMeasureStats::readDays(QSqlDatabase db, const QString& condition, const tcReportFilter& filter,
                              QVector<QVector<tsDay>>& days, QString* error)
{
    using namespace tnMeasureQueries;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(tnMeasureQueries::days(condition)))
        return fail(query, error);
    filter.bind(query);
    if (!query.exec())
        return fail(query, error);
    QHash<QString, int> index;
    QVector<double> sums;
    while (query.next()) {
        // The statement yields one row per group and day, and a group's rows are gathered by key
        // in whatever order they arrive.
        const QString key = keyOf(query.value(ePart).toString(), query.value(eName).toString(),
                                  query.value(eUnit).toString(), query.value(eLow), query.value(eHigh));
        auto found = index.constFind(key);
        if (found == index.constEnd()) {
            found = index.insert(key, rows.size());
            tsRow row;
            row.partNumber = query.value(ePart).toString();
            row.name = query.value(eName).toString();
            row.unit = query.value(eUnit).toString();
            row.low = bound(query.value(eLow));
            row.high = bound(query.value(eHigh));
            // min and max start from the first day met; that day is then taken in again below,
            // which changes neither.
            row.min = query.value(eMin).toDouble();
            row.max = row.min;
            rows << row;
            days << QVector<tsDay>();
            sums << 0;
        }
        const tsDay day{query.value(eDay).toString(), query.value(eCount).toInt(), query.value(eSum).toDouble(),
                        query.value(eMin).toDouble(), query.value(eMax).toDouble()};
        tsRow& row = rows[found.value()];
        row.count += day.count;
        row.fails += query.value(eFails).toInt();
        row.min = std::min(row.min, day.min);
        row.max = std::max(row.max, day.max);
        sums[found.value()] += day.sum;
        days[found.value()] << day;
    }
    if (query.lastError().isValid())
        return fail(query, error);
    for (int i = 0; i < rows.size(); ++i) {
        // count is at least the first day's COUNT(*), which is 1 or more, so the division never
        // divides by zero.
        rows[i].mean = sums[i] / rows[i].count;
        // The day strings are the first 10 characters of the start time, sorted as text.
        std::sort(days[i].begin(), days[i].end(), [](const tsDay& a, const tsDay& b) { return a.day < b.day; });
    }
    // Sorted together with their days.
    QVector<int> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    // Rows are reordered through a permutation so that days, built in the same arrival order,
    // moves with them.
    std::sort(order.begin(), order.end(), [this](int x, int y) {
        const tsRow& a = rows[x];
        const tsRow& b = rows[y];
        if (a.partNumber != b.partNumber)
            return a.partNumber.toUtf8() < b.partNumber.toUtf8();
        if (a.name != b.name)
            return a.name.toUtf8() < b.name.toUtf8();
        if (a.unit != b.unit)
            return a.unit.toUtf8() < b.unit.toUtf8();
        // The limits are compared last, so one measurement whose limits changed lists its rows by
        // low limit, missing first, then by high limit.
        if (a.low != b.low)
            return boundLess(a.low, b.low);
        return boundLess(a.high, b.high);
    });
    QVector<tsRow> sortedRows;
    QVector<QVector<tsDay>> sortedDays;
    for (int i : qAsConst(order)) {
        sortedRows << rows[i];
        sortedDays << days[i];
    }
    rows = sortedRows;
    days = sortedDays;
    return true;
}

QString tcMeasureStats::keyOf(const QString& part, const QString& name, const QString& unit, const QVariant& low,
                              const QVariant& high)
{
    return QStringList{part, name, unit, boundKey(low), boundKey(high)}.join(cKeySeparator);
}

// The bins span the values and the limits, so both limit lines fall on the
// histogram; the sum of squares about the mean comes with them.
bool tcMeasureStats::readBins(QSqlDatabase db, const QString& condition, const tcReportFilter& filter, int first,
                              int last, QString* error)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(tnMeasureQueries::bins(condition, last - first, db.driverName() == cPostgresDriver)))
        return fail(query, error);
    for (int i = first; i < last; ++i) {
        tsRow& row = rows[i];
        // This is the same widening as the charts' value range, so the bins cover every value and
        // both limits.
        double from = row.low ? std::min(row.min, *row.low) : row.min;
        double to = row.high ? std::max(row.max, *row.high) : row.max;
        if (!(to > from)) {
            from -= 0.5;
            to += 0.5;
        }
        row.binStart = from;
        // E.g. values from 9.8 to 10.4 with limits 9 and 11 give bins from 9 to 11, each 2 / cBins
        // wide.
        row.binWidth = (to - from) / cBins;
        row.bins = QVector<int>(cBins);
        // Nine values per group, in the order of the statement's group row: the row's absolute
        // index, part, name, unit, low, high, bin start, bin width and mean.
        for (const QVariant& value : {QVariant(i), QVariant(row.partNumber), QVariant(row.name), QVariant(row.unit),
                                      boundValue(row.low), boundValue(row.high), QVariant(row.binStart),
                                      QVariant(row.binWidth), QVariant(row.mean)})
            query.addBindValue(value);
    }
    filter.bind(query);
    if (!query.exec())
        return fail(query, error);
    QVector<double> squares(rows.size());
    while (query.next()) {
        const int group = query.value(tnMeasureQueries::eBinGroup).toInt();
        // Group numbers are absolute row indexes, so squares is sized to all rows and only this
        // chunk's groups are taken.
        if (group < first || group >= last)
            continue;
        // A value exactly at the range's top computes to bin cBins, one past the end, and is
        // counted in the last bin.
        const int bin = std::clamp(query.value(tnMeasureQueries::eBin).toInt(), 0, cBins - 1);
        rows[group].bins[bin] += query.value(tnMeasureQueries::eBinCount).toInt();
        squares[group] += query.value(tnMeasureQueries::eBinSquares).toDouble();
    }
    if (query.lastError().isValid())
        return fail(query, error);
    for (int i = first; i < last; ++i)
        rows[i].sd = sampleSd(squares[i], rows[i].count);
    return true;
}

bool tcMeasureStats::readOutside(QSqlDatabase db, const QString& condition, const tcReportFilter& filter,
                                 QString* error)
{
    using namespace tnMeasureQueries;
    QHash<QString, int> index;
    for (int i = 0; i < rows.size(); ++i) {
        rows[i].outside.clear();
        // Keys are rebuilt through boundValue so that a missing limit yields the same key part as
        // a NULL read back from the query.
        index.insert(keyOf(rows[i].partNumber, rows[i].name, rows[i].unit, boundValue(rows[i].low),
                           boundValue(rows[i].high)),
                     i);
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(tnMeasureQueries::outside(condition, cMaxOutside)))
        return fail(query, error);
    filter.bind(query);
    if (!query.exec())
        return fail(query, error);
    while (query.next()) {
        const int group = index.value(keyOf(query.value(eOutPart).toString(), query.value(eOutName).toString(),
                                            query.value(eOutUnit).toString(), query.value(eOutLow),
                                            query.value(eOutHigh)),
                                      -1);
        // A result whose group is not among the rows is skipped.
        if (group < 0)
            continue;
        rows[group].outside << tsOutside{query.value(eOutStart).toString(),
                                         tcResultsReport::shownStation(query.value(eOutStation).toString(),
                                                                       query.value(eOutStationName).toString()),
                                         query.value(eOutSerial).toLongLong(), query.value(eOutValue).toDouble()};
    }
    if (query.lastError().isValid())
        return fail(query, error);
    return true;
}

// A point per day; with more days than points, each point takes as many
// days together as it needs, from the first day on.
QVector<tcMeasureStats::tsPoint> tcMeasureStats::trendOf(const QVector<tsDay>& days)
{
    QVector<tsPoint> points;
    if (days.isEmpty())
        return points;
    const QDate first = QDate::fromString(days.first().day, Qt::ISODate);
    const QDate last = QDate::fromString(days.last().day, Qt::ISODate);
    // The span counts days inclusively; without valid dates each listed day counts as one.
    const qint64 span = first.isValid() && last.isValid() ? first.daysTo(last) + 1 : days.size();
    // This is a ceiling division: with a limit of 30 points, 95 days give stretches of (95 + 29) /
    // 30 = 4 days, so offsets 0 to 94 make 24 points.
    const int stretch = int((span + cMaxTrendPoints - 1) / cMaxTrendPoints);
    QVector<double> sums;
    qint64 current = -1;
    for (const tsDay& day : days) {
        const QDate date = QDate::fromString(day.day, Qt::ISODate);
        // Without valid dates, at is always the next index, so each day starts its own point.
        const qint64 at = first.isValid() && date.isValid() ? first.daysTo(date) / stretch : points.size();
        if (at != current) {
            current = at;
            // A point is dated from the start of its stretch, which may be a day with no runs.
            const QDate start = first.isValid() ? first.addDays(at * stretch) : date;
            points << tsPoint{start.isValid() ? start.toString(Qt::ISODate) : day.day, stretch, 0, 0, day.min,
                              day.max};
            sums << 0;
        }
        tsPoint& point = points.last();
        point.count += day.count;
        sums.last() += day.sum;
        point.min = std::min(point.min, day.min);
        point.max = std::max(point.max, day.max);
    }
    for (int i = 0; i < points.size(); ++i)
        points[i].mean = sums[i] / points[i].count;
    return points;
}
