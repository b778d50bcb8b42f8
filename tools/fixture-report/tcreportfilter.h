#pragma once
#include <QString>
#include <QVariantList>

class QSqlQuery;

// Which runs the report is about: a day range (ISO dates, both ends
// included) and a station (its name or its address), work order, part
// number and operator; an empty field selects every run. Compared on the raw stored
// text, in memory and in SQL through bound values only.
struct tcReportFilter
{
    QString from;
    QString to;
    QString station;
    QString workOrder;
    QString partNumber;
    // The id of the operator signed in when the run started.
    QString operatorId = QString();
    // The mode the runs ran in ("production", ...); empty: every mode.
    // Unlike the others it takes a run out of the records altogether: a
    // simulated run is no board's first run in production.
    QString runMode = QString();

    // The SQL expressions of the run's day, station address and name, work
    // order, part and operator.
    struct tsColumns
    {
        const char* day;
        const char* station;
        const char* stationName;
        const char* workOrder;
        const char* partNumber;
        const char* operatorId;
        QString runMode;
    };

    bool any() const;
    bool matches(const QString& day, const QString& stationAddress, const QString& stationName,
                 const QString& workOrder, const QString& partNumber, const QString& operatorId) const;
    // A run after the range is not there yet: the range's end is "so far".
    bool afterRange(const QString& day) const { return !to.isEmpty() && day > to; }
    // " AND ..." for each field that is set, with "?" placeholders ...
    QString sqlCondition(const tsColumns& columns) const;
    // ... and their values, in the same order (the station twice: address,
    // then name; the mode last).
    QVariantList sqlValues() const;
    void bind(QSqlQuery& query) const;
};
