// Runs one query on an SQLite file in a process of its own and prints its
// rows, a line each, the values joined by tabs: what was stored is read back
// from the disk, not from the writer's connection or cache.
// usage: sqlquery FILE SQL
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream err(stderr);
    if (args.size() != 3) {
        err << "usage: sqlquery FILE SQL\n";
        return 2;
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE");
        db.setDatabaseName(args.at(1));
        db.setConnectOptions("QSQLITE_OPEN_READONLY");
        QSqlQuery query(db);
        if (!db.open() || !query.exec(args.at(2))) {
            err << (db.isOpen() ? query.lastError().text() : db.lastError().text()) << "\n";
            return 1;
        }
        QTextStream out(stdout);
        out.setCodec("UTF-8");
        while (query.next()) {
            QStringList values;
            for (int i = 0; i < query.record().count(); ++i)
                values << query.value(i).toString();
            out << values.join('\t') << "\n";
        }
    }
    QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
    return 0;
}
