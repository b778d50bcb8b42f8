#include "tcforwardworker.h"
#include "tcasideoffer.h"
#include "tcresultsforwarder.h"
#include "tcresultsschema.h"
#include "tcresultsstore.h"
#include "tcruncopy.h"
#include <QDateTime>
#include <QDebug>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace {
const char* const cServerDriver = "QPSQL";
constexpr int cBatch = 50;
const char* const cPending = "SELECT run_id FROM outbox ORDER BY run_id LIMIT ?";
const char* const cSent = "DELETE FROM outbox WHERE run_id = ?";
const char* const cSetAsideHere = "INSERT OR REPLACE INTO set_aside (run_id, reason, set_aside_at) VALUES (?, ?, ?)";
const char* const cSetAsideThere = "INSERT INTO set_aside (run_id, reason) VALUES (?, ?) ON CONFLICT DO NOTHING";
const char* const cVersionQuery = "SELECT version FROM schema_version";
const char* const cSchemaHidden = "SELECT 1 FROM pg_namespace WHERE nspname = '%1'"
                                  " AND NOT has_schema_privilege(oid, 'USAGE')";
const char* const cUnreachableWarning = "results server unreachable, runs wait in the station's file:";
const char* const cRefusedWarning = "results server refuses this station, runs wait in the station's file:";
const char* const cReachableNote = "results server reachable again, sending the waiting runs";
const char* const cSetAsideWarning = "results server refused run %1, set aside in the station's file: %2";
const char* const cLocalReadWarning = "cannot read a run from the station's results file, tried again later:";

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

tcForwardWorker::tcForwardWorker(const QString& file, const tcResultsServer& resultsServer,
                                 std::shared_ptr<std::atomic_bool> stop)
    : localFile(file),
      server(resultsServer),
      localConnection(uniqueName("forward-local-")),
      serverConnection(uniqueName("forward-server-")),
      stopping(std::move(stop)),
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
    if (stopped())
        return;
    QString error;
    // The file is opened anew each time: it may have been moved aside and
    // started again since.
    if (!openLocal(&error)) {
        qWarning().noquote() << "cannot open the results outbox, tried again later:" << error;
        closeLocal();
        retryTimer->start();
        return;
    }
    if (!asideOffered) {
        asideOffered = true;
        tcAsideOffer::offer(localFile, QSqlDatabase::database(localConnection, false));
    }
    for (;;) {
        const teBatch batch = stopped() ? eRetry : sendBatch();
        if (batch == eRetry) {
            if (!stopped())
                retryTimer->start();
            break;
        }
        if (batch == eEmpty) {
            emit outboxEmpty(sentSinceEmpty);
            sentSinceEmpty = 0;
            break;
        }
    }
    closeLocal();
}

tcForwardWorker::teBatch tcForwardWorker::sendBatch()
{
    QSqlQuery pending(QSqlDatabase::database(localConnection, false));
    pending.prepare(cPending);
    pending.addBindValue(cBatch);
    if (!pending.exec()) {
        qWarning() << "cannot read the results outbox, tried again later:" << pending.lastError().text();
        return eRetry;
    }
    QStringList ids;
    while (pending.next())
        ids << pending.value(0).toString();
    const bool readWhole = !pending.lastError().isValid();
    pending.finish();
    if (!readWhole) {
        qWarning() << "cannot read the results outbox, tried again later:" << pending.lastError().text();
        return eRetry;
    }
    if (ids.isEmpty())
        return eEmpty;
    if (!openServer())
        return eRetry;
    for (const QString& id : ids) {
        if (stopped())
            return eRetry;
        const tcServerAnswer answer = sendRun(id);
        switch (answer.kind()) {
        case tcServerAnswer::eAccepted:
            hear(answer);
            if (!markSent(id))
                return eRetry;
            ++sentSinceEmpty;
            break;
        case tcServerAnswer::eRunRefused:
            // The server is there and takes runs: only this one stays out.
            hear(tcServerAnswer::accepted());
            setAside(id, answer.reason());
            break;
        case tcServerAnswer::eLocalError:
            if (answer.reason() != lastLocalError)
                qWarning().noquote() << cLocalReadWarning << answer.reason();
            lastLocalError = answer.reason();
            return eRetry;
        default:
            hear(answer);
            return eRetry;
        }
    }
    lastLocalError.clear();
    return eMore;
}

tcServerAnswer tcForwardWorker::sendRun(const QString& runId)
{
    const tcServerAnswer answer = copyToServer(runId);
    if (answer.kind() == tcServerAnswer::eUnreachable)
        closeServer();
    return answer;
}

tcServerAnswer tcForwardWorker::copyToServer(const QString& runId)
{
    QSqlDatabase remote = QSqlDatabase::database(serverConnection, false);
    tcRunCopy copy;
    switch (copy.copy(QSqlDatabase::database(localConnection, false), remote, runId)) {
    case tcRunCopy::eCopied:
        return tcServerAnswer::accepted();
    case tcRunCopy::eReadFailed:
        return tcServerAnswer::localError(copy.error().text());
    case tcRunCopy::eWriteFailed:
        break;
    }
    return tcServerAnswer::ofStatement(copy.error(), remote, server.user);
}

bool tcForwardWorker::markSent(const QString& runId)
{
    QSqlQuery done(QSqlDatabase::database(localConnection, false));
    done.prepare(cSent);
    done.addBindValue(runId);
    if (done.exec())
        return true;
    // Left in the outbox: it goes again later, and the server skips it.
    qWarning() << "cannot mark a run as sent:" << done.lastError().text();
    return false;
}

void tcForwardWorker::setAside(const QString& runId, const QString& reason)
{
    qWarning().noquote() << QString(cSetAsideWarning).arg(runId, reason);
    QSqlDatabase local = QSqlDatabase::database(localConnection, false);
    local.transaction();
    QSqlQuery keep(local);
    keep.prepare(cSetAsideHere);
    keep.addBindValue(runId);
    keep.addBindValue(reason);
    keep.addBindValue(QDateTime::currentDateTime().toString(Qt::ISODate));
    QSqlQuery take(local);
    take.prepare(cSent);
    take.addBindValue(runId);
    if (!keep.exec() || !take.exec() || !local.commit()) {
        qWarning() << "cannot set a run aside in the station's file:" << local.lastError().text();
        local.rollback();
        return;
    }
    // The line sees it too; a server without the list loses nothing.
    QSqlQuery note(QSqlDatabase::database(serverConnection, false));
    note.prepare(cSetAsideThere);
    note.addBindValue(runId);
    note.addBindValue(reason);
    if (!note.exec())
        qWarning() << "cannot list a set-aside run on the results server:" << note.lastError().text();
    emit runSetAside(runId, reason);
}

bool tcForwardWorker::openLocal(QString* error)
{
    return tcResultsStore::openDatabase(localFile, localConnection, error);
}

void tcForwardWorker::closeLocal()
{
    removeConnection(localConnection);
}

bool tcForwardWorker::openServer()
{
    if (serverOpen)
        return true;
    const tcServerAnswer answer = login();
    if (!answer.isAccepted()) {
        closeServer();
        hear(answer);
        return false;
    }
    serverOpen = true;
    return true;
}

tcServerAnswer tcForwardWorker::login()
{
    QSqlDatabase db = QSqlDatabase::addDatabase(cServerDriver, serverConnection);
    server.configure(db);
    if (!db.open())
        return tcServerAnswer::ofLogin(db.lastError(), server.user);
    // The station writes into the server's tables and never makes them.
    QSqlQuery version(db);
    if (version.exec(cVersionQuery))
        return tcServerAnswer::ofVersion(version.next() ? version.value(0).toInt() : 0);
    // A role outside the stations' group does not see the schema at all.
    QSqlQuery hidden(db);
    if (hidden.exec(QString(cSchemaHidden).arg(tnResultsSchema::cServerSchema)) && hidden.next())
        return tcServerAnswer::noRights(server.user);
    return tcServerAnswer::ofStatement(version.lastError(), db, server.user);
}

void tcForwardWorker::closeServer()
{
    serverOpen = false;
    removeConnection(serverConnection);
}

void tcForwardWorker::hear(const tcServerAnswer& answer)
{
    teState next = state;
    switch (answer.kind()) {
    case tcServerAnswer::eAccepted:
        next = eReachable;
        break;
    case tcServerAnswer::eUnreachable:
        next = eUnreachable;
        break;
    case tcServerAnswer::eRefused:
        next = eRefused;
        break;
    default:
        // Busy: asked again later, nothing to tell.
        qInfo().noquote() << "results server busy, tried again later:" << answer.reason();
        return;
    }
    const QString reason = next == eReachable ? QString() : answer.reason();
    if (next == state && (next != eRefused || reason == stateReason))
        return;
    const teState previous = state;
    state = next;
    stateReason = reason;
    if (next == eUnreachable) {
        qWarning().noquote() << cUnreachableWarning << server.describe() << reason;
        emit serverUnreachable(reason);
    } else if (next == eRefused) {
        qWarning().noquote() << cRefusedWarning << server.describe() << reason;
        emit serverRefused(reason);
    } else if (previous != eUnknown) {
        qInfo().noquote() << cReachableNote << server.describe();
        emit serverReachable();
    }
}
