#include "tcreportsource.h"
#include "tccsvimport.h"
#include "tcresultsschema.h"
#include "tcresultsserver.h"
#include <QDebug>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>

namespace tnReportSource {
const char* const cServerPrefix = "postgresql:";

namespace {
bool openDatabase(QSqlDatabase db, QString* error)
{
    if (db.open())
        return true;
    *error = db.lastError().text();
    return false;
}
} // namespace

bool isSummaryFolder(const QString& source)
{
    return !source.startsWith(cServerPrefix) && QFileInfo(source).isDir();
}

bool open(const QString& source, const QString& connection, QString* error, QStringList* skipped)
{
    if (source.startsWith(cServerPrefix)) {
        const tcResultsServer server = tcResultsServer::parse(source.mid(int(qstrlen(cServerPrefix))));
        // Words that name no server would leave libpq to its own default
        // database: a report of some other database, never wanted.
        if (!server.isSet()) {
            *error = QString("%1 names no server: its words cannot be read (a missing '=' or an unclosed "
                             "quote) or give no host or dbname")
                         .arg(cServerPrefix);
            return false;
        }
        for (const QString& problem : server.problems())
            qWarning().noquote() << problem;
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", connection);
        // Not a station's bounded connection: a line's month may take a while.
        server.configure(db, tcResultsServer::eAdministration);
        if (openDatabase(db, error))
            return true;
        *error = "cannot reach the server " + server.describe() + ": " + error->trimmed();
        return false;
    }
    const QFileInfo info(source);
    if (info.isFile()) {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", connection);
        db.setDatabaseName(source);
        // Read only: the report never changes a station's file.
        db.setConnectOptions("QSQLITE_OPEN_READONLY");
        return openDatabase(db, error);
    }
    if (info.isDir()) {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", connection);
        db.setDatabaseName(":memory:");
        if (!openDatabase(db, error) || !tnResultsSchema::ensure(db, error))
            return false;
        tcCsvImport import(db);
        if (!import.importFolder(source, error))
            return false;
        // Files skipped whole are named at once, whatever the report shows.
        for (const QString& problem : import.skippedFiles())
            qWarning().noquote() << problem;
        if (skipped)
            *skipped = import.skipped();
        else
            for (const QString& problem : import.skipped())
                qWarning().noquote() << problem;
        return true;
    }
    *error = "no such file or folder: " + source;
    return false;
}
} // namespace tnReportSource
