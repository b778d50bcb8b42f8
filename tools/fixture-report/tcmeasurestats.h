#pragma once
#include "tcreportfilter.h"
#include <QSqlDatabase>
#include <QString>
#include <QVector>
#include <optional>

class QVariant;

// The measurements of the chosen runs per part number and measurement
// (name, unit and limits: a change of limits starts a row of its own):
// count, mean, sample standard deviation, min, max, fails, Cpk where both
// limits are there; a histogram, a trend of the values per day (days taken
// together when there are many), and the latest runs whose value failed.
// Whatever the number of runs, each row holds a bounded number of figures.
class tcMeasureStats
{
public:
    static constexpr int cBins = 30;
    static constexpr int cMaxTrendPoints = 120;
    static constexpr int cMaxOutside = 20;
    // Rows per statement of the bins: nine values bound each.
    static constexpr int cGroupsPerQuery = 500;

    // A stretch of days of the trend.
    struct tsPoint
    {
        QString firstDay;  // yyyy-MM-dd
        int days = 1;      // how many days it spans
        int count = 0;
        double mean = 0;
        double min = 0;
        double max = 0;
    };
    struct tsOutside
    {
        QString start;
        QString station;  // as shown
        qint64 serial = 0;
        double value = 0;
    };
    struct tsRow
    {
        QString partNumber;
        QString name;
        QString unit;
        std::optional<double> low;
        std::optional<double> high;
        int count = 0;
        double mean = 0;
        std::optional<double> sd;  // none with fewer than two values
        double min = 0;
        double max = 0;
        int fails = 0;
        std::optional<double> cpk;
        double binStart = 0;
        double binWidth = 0;
        QVector<int> bins;
        QVector<tsPoint> trend;
        QVector<tsOutside> outside;  // latest first, at most cMaxOutside
    };

    // Cpk against both limits; none without both, or without spread.
    static std::optional<double> cpk(std::optional<double> low, std::optional<double> high, double mean,
                                     std::optional<double> sd);
    // The sample standard deviation from the sum of squared distances to
    // the mean of `count` values.
    static std::optional<double> sampleSd(double squares, int count);

    bool compute(QSqlDatabase db, int schemaVersion, const tcReportFilter& filter, QString* error);

    QVector<tsRow> rows;  // by part number, name, unit, then limits

private:
    struct tsDay
    {
        QString day;
        int count = 0;
        double sum = 0;
        double min = 0;
        double max = 0;
    };
    bool readDays(QSqlDatabase db, const QString& condition, const tcReportFilter& filter,
                  QVector<QVector<tsDay>>& days, QString* error);
    // The bins and spread of rows [first, last), in one pass.
    bool readBins(QSqlDatabase db, const QString& condition, const tcReportFilter& filter, int first, int last,
                  QString* error);
    bool readOutside(QSqlDatabase db, const QString& condition, const tcReportFilter& filter, QString* error);
    static QString keyOf(const QString& part, const QString& name, const QString& unit, const QVariant& low,
                         const QVariant& high);
    static QVector<tsPoint> trendOf(const QVector<tsDay>& days);
};
