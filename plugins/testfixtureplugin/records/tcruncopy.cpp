#include "tcruncopy.h"
#include "tcresultsschema.h"
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>

namespace {
const char* const cRead = "SELECT * FROM %1 WHERE run_id = ?";
const char* const cWrite = "INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT DO NOTHING";

// A file of an older version (one moved aside before it was brought up to
// date) lacks the tables that came later: it has no rows of them. One whose
// runs table cannot be seen either is unreadable, not older; a view stands
// for its table.
bool lacksTable(const QSqlDatabase& from, const QString& table)
{
    const QStringList tables = from.tables(QSql::AllTables);
    return tables.contains(tnResultsSchema::runTables().first()) && !tables.contains(table);
}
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
    bool read = rows.prepare(QString(cRead).arg(table));
    if (read) {
        rows.addBindValue(runId);
        read = rows.exec();
    }
    if (!read)
        return lacksTable(from, table) ? eCopied : fail(to, eReadFailed, rows.lastError());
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
