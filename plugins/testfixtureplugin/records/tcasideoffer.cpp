/*
 * Recovers runs not yet sent from results databases that were moved aside next to the local one.
 * asideFiles lists those files by name; offer walks them in name order and, for each, reads the
 * run ids in its outbox over a uniquely named read-only SQLite connection. Every id the local
 * database does not yet have is copied by tcRunCopy and queued in the local outbox, and counts of
 * offered and unreadable runs are logged. unsentRuns counts one file's outbox without copying. The
 * aside files are only read, never changed or deleted.
 */
#include "tcasideoffer.h"
#include "tcresultsstore.h"
#include "tcruncopy.h"
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace {
const char* const cDriver = "QSQLITE";
const char* const cReadOnly = "QSQLITE_OPEN_READONLY";
const char* const cUnsent = "SELECT run_id FROM outbox ORDER BY run_id";
const char* const cKnown = "SELECT 1 FROM runs WHERE run_id = ?";
const char* const cQueue = "INSERT OR IGNORE INTO outbox (run_id) VALUES (?)";
const char* const cUnreadable = "results database moved aside cannot be read, its runs not yet sent stay in it:";
const char* const cSomeUnreadable = "results database moved aside: %1 of its %2 runs not yet sent cannot be read "
                                    "and stay in it: %3";
const char* const cOffered = "results database moved aside: %1 runs not yet sent from it are sent again: %2";

// Closing first and removing afterwards frees the connection name, so the uuid-based names never
// pile up in Qt's registry.
void dropConnection(const QString& connection)
{
    QSqlDatabase::database(connection, false).close();
    QSqlDatabase::removeDatabase(connection);
}

// The run ids in `file`'s outbox, or false.
bool readUnsent(const QString& file, const QString& connection, QStringList* ids)
{
    // The connection is registered even when opening fails, which is why offerFile and unsentRuns
    // always drop it afterwards.
    QSqlDatabase db = QSqlDatabase::addDatabase(cDriver, connection);
    db.setDatabaseName(file);
    db.setConnectOptions(cReadOnly);
    if (!db.open())
        return false;
    QSqlQuery query(db);
    if (!query.exec(cUnsent))
        return false;
    while (query.next())
        *ids << query.value(0).toString();
    // A read error partway through fails the whole read rather than returning a partial list.
    return !query.lastError().isValid();
}

bool known(QSqlDatabase& local, const QString& runId)
{
    QSqlQuery query(local);
    query.prepare(cKnown);
    query.addBindValue(runId);
    // A run counts as known only when the query runs and returns a row; a failed query reads as
    // unknown.
    return query.exec() && query.next();
}

// The run and its place in the outbox, together.
bool queue(const QSqlDatabase& aside, QSqlDatabase& local, const QString& runId)
{
    tcRunCopy copy;
    if (copy.copy(aside, local, runId) != tcRunCopy::eCopied)
        return false;
    QSqlQuery query(local);
    query.prepare(cQueue);
    query.addBindValue(runId);
    // INSERT OR IGNORE keeps a run already in the outbox from being queued twice.
    return query.exec();
}

void offerFile(const QString& file, QSqlDatabase& local)
{
    // A fresh uuid per file keeps connection names apart if several files or callers are handled
    // at once.
    const QString connection = "aside-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QStringList ids;
    if (!readUnsent(file, connection, &ids)) {
        qWarning().noquote() << cUnreadable << file;
    } else {
        // This handle lives only inside the else block, so it is gone before dropConnection
        // removes the connection.
        const QSqlDatabase aside = QSqlDatabase::database(connection, false);
        int offered = 0;
        int unreadable = 0;
        for (const QString& id : ids) {
            // A run the local database already holds is skipped, so offering the same file again
            // copies nothing twice.
            if (known(local, id))
                continue;
            if (queue(aside, local, id))
                ++offered;
            else
                ++unreadable;
        }
        if (offered > 0)
            qInfo().noquote() << QString(cOffered).arg(offered).arg(file);
        if (unreadable > 0)
            qWarning().noquote() << QString(cSomeUnreadable).arg(unreadable).arg(ids.size()).arg(file);
    }
    dropConnection(connection);
}
} // namespace

namespace tcAsideOffer {

QStringList asideFiles(const QString& localFile)
{
    const QFileInfo info(localFile);
    QStringList files;
    const QDir folder = info.absoluteDir();
    for (const QString& name : folder.entryList({info.fileName() + tcResultsStore::cAsideInfix + "*"}, QDir::Files,
                                                QDir::Name)) {
        // SQLite's -wal and -shm companion files match the pattern too but are not databases of
        // their own, so they are left out.
        if (!name.endsWith("-wal") && !name.endsWith("-shm"))
            files << folder.filePath(name);
    }
    return files;
}

void offer(const QString& localFile, QSqlDatabase local)
{
    for (const QString& file : asideFiles(localFile))
        offerFile(file, local);
}

int unsentRuns(const QString& file)
{
    const QString connection = "aside-count-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QStringList ids;
    const bool read = readUnsent(file, connection, &ids);
    dropConnection(connection);
    // -1 tells an unreadable file apart from one whose outbox is empty, which gives 0.
    return read ? ids.size() : -1;
}

} // namespace tcAsideOffer
