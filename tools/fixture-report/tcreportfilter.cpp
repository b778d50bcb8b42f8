/*
 * Selects runs by day range, station, work order, part, operator and mode, either in memory
 * through matches or in SQL, where sqlCondition builds the placeholder text and sqlValues or bind
 * supply the values in that same order.
 */
#include "tcreportfilter.h"
#include <QSqlQuery>
#include <QVariant>

bool tcReportFilter::any() const
{
    return !from.isEmpty() || !to.isEmpty() || !station.isEmpty() || !workOrder.isEmpty() || !partNumber.isEmpty()
           || !operatorId.isEmpty() || !runMode.isEmpty();
}

bool tcReportFilter::matches(const QString& day, const QString& stationAddress, const QString& stationName,
                             const QString& aWorkOrder, const QString& aPartNumber,
                             const QString& anOperatorId) const
{
    // ISO dates compare as text in calendar order, so the range test needs no parsing; a station
    // matches by address or by name.
    return (from.isEmpty() || day >= from) && (to.isEmpty() || day <= to)
           && (station.isEmpty() || stationAddress == station || stationName == station)
           && (workOrder.isEmpty() || aWorkOrder == workOrder)
           && (partNumber.isEmpty() || aPartNumber == partNumber)
           && (operatorId.isEmpty() || anOperatorId == operatorId);
}

QString tcReportFilter::sqlCondition(const tsColumns& columns) const
{
    QString sql;
    if (!from.isEmpty())
        sql += QString(" AND %1 >= ?").arg(columns.day);
    if (!to.isEmpty())
        sql += QString(" AND %1 <= ?").arg(columns.day);
    // The station adds two placeholders, which is why sqlValues lists it twice.
    if (!station.isEmpty())
        sql += QString(" AND (%1 = ? OR %2 = ?)").arg(columns.station, columns.stationName);
    if (!workOrder.isEmpty())
        sql += QString(" AND %1 = ?").arg(columns.workOrder);
    if (!partNumber.isEmpty())
        sql += QString(" AND %1 = ?").arg(columns.partNumber);
    if (!operatorId.isEmpty())
        sql += QString(" AND %1 = ?").arg(columns.operatorId);
    if (!runMode.isEmpty())
        sql += QString(" AND %1 = ?").arg(columns.runMode);
    return sql;
}

QVariantList tcReportFilter::sqlValues() const
{
    QVariantList values;
    // This order must stay that of sqlCondition: with from and station set, the text is " AND day
    // >= ? AND (station = ? OR name = ?)" and the values are from, station, station.
    for (const QString* field : {&from, &to, &station, &station, &workOrder, &partNumber, &operatorId, &runMode}) {
        if (!field->isEmpty())
            values << *field;
    }
    return values;
}

void tcReportFilter::bind(QSqlQuery& query) const
{
    // Binding is positional: the query must already be prepared with this filter's sqlCondition,
    // and any values bound earlier take the earlier placeholders.
    for (const QVariant& value : sqlValues())
        query.addBindValue(value);
}
