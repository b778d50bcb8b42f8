#include "tcruncopy.h"
#include "tcresultsschema.h"
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>

namespace {
const char* const cRead = "SELECT * FROM %1 WHERE run_id = ?";
const char* const cWrite = "INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT DO NOTHING";
} // namespace

tcRunCopy::teResult tcRunCopy::copy(const QSqlDatabase& from, QSqlDatabase& to, const QString& runId)
{
    failure = QSqlError();
    if (!to.transaction())
        return fail(to, eWriteFailed, to.lastError());
    for (const QString& table : tnResultsSchema::runTables()) {
        const teResult result = copyTable(from, to, table, runId);
        if (result != eCopied)
            return result;
    }
    if (!to.commit())
        return fail(to, eWriteFailed, to.lastError());
    return eCopied;
}

tcRunCopy::teResult tcRunCopy::fail(QSqlDatabase& to, teResult result, const QSqlError& error)
{
    failure = error;
    to.rollback();
    return result;
}

tcRunCopy::teResult tcRunCopy::copyTable(const QSqlDatabase& from, QSqlDatabase& to, const QString& table,
                                         const QString& runId)
{
    QSqlQuery rows(from);
    rows.setForwardOnly(true);
    if (!rows.prepare(QString(cRead).arg(table)))
        return fail(to, eReadFailed, rows.lastError());
    rows.addBindValue(runId);
    if (!rows.exec())
        return fail(to, eReadFailed, rows.lastError());
    const QSqlRecord shape = rows.record();
    QStringList names;
    for (int i = 0; i < shape.count(); ++i)
        names << shape.fieldName(i);
    QSqlQuery insert(to);
    if (!insert.prepare(
            QString(cWrite).arg(table, names.join(", "), tnResultsSchema::placeholders(names.size()))))
        return fail(to, eWriteFailed, insert.lastError());
    while (rows.next()) {
        for (int i = 0; i < names.size(); ++i)
            insert.addBindValue(rows.value(i));
        if (!insert.exec())
            return fail(to, eWriteFailed, insert.lastError());
    }
    // A read that stops part-way is no end of the rows.
    if (rows.lastError().isValid())
        return fail(to, eReadFailed, rows.lastError());
    return eCopied;
}
