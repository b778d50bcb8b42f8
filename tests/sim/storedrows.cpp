/*
 * Opens the SQLite file read-only under a fixed connection name, runs one statement and returns
 * every row with each value as text. An open or query failure yields an empty list, the same
 * result as no rows.
 */
#include "storedrows.h"
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

QList<QStringList> storedRows(const QString& file, const QString& statement)
{
    const QString connection = QStringLiteral("storedRowsReadBack");
    QList<QStringList> rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", connection);
        db.setDatabaseName(file);
        db.setConnectOptions("QSQLITE_OPEN_READONLY");
        QSqlQuery query(db);
        if (db.open() && query.exec(statement)) {
            while (query.next()) {
                QStringList row;
                for (int i = 0; i < query.record().count(); ++i)
                    row << query.value(i).toString();
                rows << row;
            }
        }
    }
    // db and query are destroyed with the inner block, before the connection is removed.
    QSqlDatabase::removeDatabase(connection);
    return rows;
}
