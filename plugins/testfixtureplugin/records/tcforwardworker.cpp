#include "tcforwardworker.h"
#include "tcresultsforwarder.h"
#include "tcresultsschema.h"
#include "tcresultsstore.h"
#include <QDebug>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <QVariant>

namespace {
const char* const cServerDriver = "QPSQL";
constexpr int cBatch = 50;
// Runs first: the steps and failures refer to them.
const QStringList cTables = {"runs", "steps", "section_times", "failures"};
const char* const cPending = "SELECT run_id FROM outbox ORDER BY run_id LIMIT ?";
const char* const cSent = "DELETE FROM outbox WHERE run_id = ?";
const char* const cUnreachableWarning = "results server unreachable, runs wait in the station's file:";
const char* const cReachableNote = "results server reachable again, sending the waiting runs";

QString uniqueName(const char* prefix)
{
    return prefix + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void removeConnection(const QString& name)
{
    if (!QSqlDatabase::contains(name))
        return;
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
}
} // namespace

tcForwardWorker::tcForwardWorker(const QString& file, const tcResultsServer& resultsServer)
    : localFile(file),
      server(resultsServer),
      localConnection(uniqueName("forward-local-")),
      serverConnection(uniqueName("forward-server-")),
      retryTimer(new QTimer(this))
{
    retryTimer->setSingleShot(true);
    retryTimer->setInterval(tcResultsForwarder::cRetryMs);
    connect(retryTimer, &QTimer::timeout, this, &tcForwardWorker::forward);
}

tcForwardWorker::~tcForwardWorker()
{
    closeServer();
    closeLocal();
}

void tcForwardWorker::forward()
{
    retryTimer->stop();
    QString error;
    // The file is opened anew each time: it may have been moved aside and
    // started again since.
    if (!openLocal(&error)) {
        closeLocal();
        retryTimer->start();
        return;
    }
    for (;;) {
        const int sent = sendBatch(&error);
        if (sent < 0) {
            closeServer();
            setReachable(false, error);
            retryTimer->start();
            break;
        }
        sentSinceEmpty += sent;
        if (sent == 0) {
            emit outboxEmpty(sentSinceEmpty);
            sentSinceEmpty = 0;
            break;
        }
    }
    closeLocal();
}

int tcForwardWorker::sendBatch(QString* error)
{
    QSqlQuery pending(QSqlDatabase::database(localConnection, false));
    pending.prepare(cPending);
    pending.addBindValue(cBatch);
    if (!pending.exec()) {
        qWarning() << "cannot read the results outbox:" << pending.lastError().text();
        return 0;
    }
    QStringList ids;
    while (pending.next())
        ids << pending.value(0).toString();
    pending.finish();
    if (ids.isEmpty())
        return 0;
    if (!openServer(error))
        return -1;
    setReachable(true, QString());
    for (const QString& id : ids) {
        if (!sendRun(id, error))
            return -1;
        QSqlQuery done(QSqlDatabase::database(localConnection, false));
        done.prepare(cSent);
        done.addBindValue(id);
        // Not taken off: it goes again next time, and the server skips it.
        if (!done.exec())
            qWarning() << "cannot mark a run as sent:" << done.lastError().text();
    }
    return ids.size();
}

bool tcForwardWorker::sendRun(const QString& runId, QString* error)
{
    QSqlDatabase local = QSqlDatabase::database(localConnection, false);
    QSqlDatabase remote = QSqlDatabase::database(serverConnection, false);
    if (!remote.transaction()) {
        *error = remote.lastError().text();
        return false;
    }
    for (const QString& table : cTables) {
        QSqlQuery rows(local);
        rows.prepare("SELECT * FROM " + table + " WHERE run_id = ?");
        rows.addBindValue(runId);
        if (!rows.exec()) {
            qWarning() << "cannot read a run to send:" << rows.lastError().text();
            continue;
        }
        const QSqlRecord shape = rows.record();
        QStringList names;
        for (int i = 0; i < shape.count(); ++i)
            names << shape.fieldName(i);
        QSqlQuery insert(remote);
        insert.prepare(QString("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT DO NOTHING")
                           .arg(table, names.join(", "), tnResultsSchema::placeholders(names.size())));
        while (rows.next()) {
            for (int i = 0; i < names.size(); ++i)
                insert.addBindValue(rows.value(i));
            if (!insert.exec()) {
                *error = insert.lastError().text();
                remote.rollback();
                return false;
            }
        }
    }
    if (!remote.commit()) {
        *error = remote.lastError().text();
        return false;
    }
    return true;
}

bool tcForwardWorker::openLocal(QString* error)
{
    return tcResultsStore::openDatabase(localFile, localConnection, error);
}

void tcForwardWorker::closeLocal()
{
    removeConnection(localConnection);
}

bool tcForwardWorker::openServer(QString* error)
{
    if (serverOpen)
        return true;
    QSqlDatabase db = QSqlDatabase::addDatabase(cServerDriver, serverConnection);
    server.configure(db);
    if (!db.open()) {
        *error = db.lastError().text();
        return false;
    }
    if (!tnResultsSchema::ensure(db, error))
        return false;
    serverOpen = true;
    return true;
}

void tcForwardWorker::closeServer()
{
    serverOpen = false;
    removeConnection(serverConnection);
}

void tcForwardWorker::setReachable(bool reachable, const QString& reason)
{
    const teState next = reachable ? eReachable : eUnreachable;
    if (next == state)
        return;
    const teState previous = state;
    state = next;
    if (!reachable) {
        qWarning().noquote() << cUnreachableWarning << server.describe() << reason;
        emit serverUnreachable(reason);
    } else if (previous == eUnreachable) {
        qInfo().noquote() << cReachableNote << server.describe();
        emit serverReachable();
    }
}
