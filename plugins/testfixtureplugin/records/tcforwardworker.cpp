/*
 * Sends the runs waiting in the station file's outbox to the results server, on the worker's own
 * thread. forward() keeps passes from nesting. forwardOnce() opens the local file anew, offers
 * files moved aside once, counts what waits, and repeats sendBatch() until the outbox is empty or
 * the retry timer is armed. A batch logs in when no server connection is open: first a libpq
 * handshake through reach() and waitOn(), then the driver's own connection. It then copies each
 * run and deletes it from the outbox only after the server accepted it. hear() turns answers into
 * a reachability state and signals only its changes.
 */
#include "tcforwardworker.h"
#include "tcasideoffer.h"
#include "tcresultsforwarder.h"
#include "tcresultsschema.h"
#include "tcresultsstore.h"
#include "tcruncopy.h"
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDebug>
#include <QEventLoop>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>
#include <libpq-fe.h>

namespace {
const char* const cServerDriver = "QPSQL";
const char* const cDriverHandle = "PGconn*";
// As the driver words a failed connection, so that it is read the same.
const char* const cUnableToConnect = "QPSQL: Unable to connect";
const char* const cTimedOut = "timeout expired";
// A pass asks for batches of 50 ids until one comes back empty.
constexpr int cBatch = 50;
const char* const cPending = "SELECT run_id FROM outbox ORDER BY run_id LIMIT ?";
const char* const cSent = "DELETE FROM outbox WHERE run_id = ?";
const char* const cWaiting = "SELECT COUNT(*) FROM outbox";
// INSERT OR REPLACE: a run set aside again gets its new reason and time.
const char* const cSetAsideHere = "INSERT OR REPLACE INTO set_aside (run_id, reason, set_aside_at) VALUES (?, ?, ?)";
// ON CONFLICT DO NOTHING keeps a run listed once on the server when it is set aside again.
const char* const cSetAsideThere = "INSERT INTO set_aside (run_id, reason) VALUES (?, ?) ON CONFLICT DO NOTHING";
const char* const cVersionQuery = "SELECT version FROM schema_version";
// %1 is the schema name; a row means the schema exists but this role may not use it.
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
    // A name never added or already removed is ignored, so this may run twice or before any open.
    if (!QSqlDatabase::contains(name))
        return;
    // database(name, false) gets the connection without opening it just to close it.
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
}
} // namespace

tcForwardWorker::tcForwardWorker(const QString& file, const tcResultsServer& resultsServer,
                                 std::shared_ptr<tcServerCancel> serverCancel)
    : localFile(file),
      server(resultsServer),
      localConnection(uniqueName("forward-local-")),
      serverConnection(uniqueName("forward-server-")),
      cancel(std::move(serverCancel)),
      retryTimer(new QTimer(this))
{
    // Single shot and stopped at the start of each pass, so at most one retry is ever pending.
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
    // The wait for the server's handshake runs this thread's events, and
    // with them a wake-up: that one is taken once this pass is done.
    if (forwarding) {
        // A nested call from waitOn()'s event loop only sets a flag; the pass running now is not
        // entered twice.
        askedAgain = true;
        return;
    }
    forwarding = true;
    forwardOnce();
    forwarding = false;
    if (askedAgain && !stopped())
        QMetaObject::invokeMethod(this, &tcForwardWorker::forward, Qt::QueuedConnection);
    askedAgain = false;
}

void tcForwardWorker::forwardOnce()
{
    // A wake-up that came before the timer makes a pending retry needless.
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
    // Once per worker: runs from files moved aside are copied into this file before its first
    // send, so they join the outbox.
    if (!asideOffered) {
        asideOffered = true;
        tcAsideOffer::offer(localFile, QSqlDatabase::database(localConnection, false));
    }
    countWaiting();
    for (;;) {
        // Once stopped, the loop ends without touching either database again.
        const teBatch batch = stopped() ? eRetry : sendBatch();
        if (batch == eRetry) {
            if (!stopped())
                retryTimer->start();
            break;
        }
        if (batch == eEmpty) {
            // sentSinceEmpty spans passes that ended in a retry; for example 30 sent, server lost,
            // 20 sent later gives outboxEmpty(50).
            emit outboxEmpty(sentSinceEmpty);
            sentSinceEmpty = 0;
            break;
        }
    }
    // Dropped after each pass, so the next pass opens whatever file is at the path then.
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
    // Ends the read before the batch's rows are deleted below.
    pending.finish();
    // A partly read list is not sent; the whole batch is tried again later.
    if (!readWhole) {
        qWarning() << "cannot read the results outbox, tried again later:" << pending.lastError().text();
        return eRetry;
    }
    if (ids.isEmpty())
        return eEmpty;
    // The server is contacted only when runs wait, so an empty outbox opens no connection.
    if (!openServer())
        return eRetry;
    for (const QString& id : ids) {
        if (stopped())
            return eRetry;
        const tcServerAnswer answer = sendRun(id);
        switch (answer.kind()) {
        case tcServerAnswer::eAccepted:
            hear(answer);
            // The run was copied but stays queued, so the pass stops and it goes again later.
            if (!markSent(id))
                return eRetry;
            ++sentSinceEmpty;
            emit runSent(id, QDateTime::currentDateTime());
            // An estimate between full counts, floored at zero; countWaiting() sets it exactly at
            // each pass.
            emit runsWaiting(waiting = qMax(0, waiting - 1));
            break;
        case tcServerAnswer::eRunRefused:
            // The server is there and takes runs: only this one stays out.
            hear(tcServerAnswer::accepted());
            setAside(id, answer.reason());
            emit runsWaiting(waiting = qMax(0, waiting - 1));
            break;
        case tcServerAnswer::eLocalError:
            // The same local error is logged once, until a batch goes through whole and clears it.
            if (answer.reason() != lastLocalError)
                qWarning().noquote() << cLocalReadWarning << answer.reason();
            lastLocalError = answer.reason();
            return eRetry;
        default:
            // Unreachable, refused and busy answers set the state, and the batch's other ids wait
            // for the retry.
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
    // A failed read is the local file's fault and does not reach hear(); only a failed write is
    // classed by ofStatement() with the server connection.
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

void tcForwardWorker::countWaiting()
{
    QSqlQuery count(QSqlDatabase::database(localConnection, false));
    // On failure the previous count stays and nothing is emitted.
    if (!count.exec(cWaiting) || !count.next())
        return;
    waiting = count.value(0).toInt();
    count.finish();
    emit runsWaiting(waiting);
}

void tcForwardWorker::setAside(const QString& runId, const QString& reason)
{
    qWarning().noquote() << QString(cSetAsideWarning).arg(runId, reason);
    QSqlDatabase local = QSqlDatabase::database(localConnection, false);
    // The listing and the outbox delete commit together: the run is either listed and out of the
    // outbox, or neither.
    local.transaction();
    QSqlQuery keep(local);
    keep.prepare(cSetAsideHere);
    keep.addBindValue(runId);
    keep.addBindValue(reason);
    keep.addBindValue(QDateTime::currentDateTime().toString(Qt::ISODate));
    QSqlQuery take(local);
    take.prepare(cSent);
    take.addBindValue(runId);
    // Short-circuits: the delete runs only when the listing did.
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
    // The connection is kept across batches and passes until closeServer() drops it.
    if (serverOpen)
        return true;
    const tcServerAnswer answer = login();
    if (!answer.isAccepted()) {
        // Removes whatever the failed login left registered.
        closeServer();
        hear(answer);
        return false;
    }
    serverOpen = true;
    return true;
}

tcServerAnswer tcForwardWorker::reach()
{
    PGconn* conn = PQconnectStart(server.connectionWords().constData());
    if (!conn)
        return tcServerAnswer::ofLogin(QSqlError(cUnableToConnect, QString(), QSqlError::ConnectionError),
                                       server.user);
    // The deadline covers the whole handshake, every address libpq tries included; connectTimeoutS
    // 10 gives 10000 ms.
    const QDeadlineTimer deadline(qint64(server.connectTimeoutS) * 1000);
    // libpq's first wait after PQconnectStart is for the socket to become writable.
    PostgresPollingStatusType status = PGRES_POLLING_WRITING;
    QString failure;
    while (status != PGRES_POLLING_OK) {
        if (status == PGRES_POLLING_FAILED || PQstatus(conn) == CONNECTION_BAD) {
            failure = QString::fromUtf8(PQerrorMessage(conn));
            break;
        }
        // libpq may close the socket and take another (the next address):
        // each wait is on the socket of the moment.
        const teWait waited = waitOn(PQsocket(conn),
                                     status == PGRES_POLLING_READING ? QSocketNotifier::Read : QSocketNotifier::Write,
                                     deadline);
        // Stopped: status is not OK and failure stays empty, and hear() ignores the answer once
        // stopped.
        if (waited == eStopped)
            break;
        if (waited == eLate) {
            failure = cTimedOut;
            break;
        }
        status = PQconnectPoll(conn);
    }
    // This connection only proves the server answers; login() opens the one that is used through
    // the driver.
    PQfinish(conn);
    if (status == PGRES_POLLING_OK)
        return tcServerAnswer::accepted();
    return tcServerAnswer::ofLogin(QSqlError(cUnableToConnect, failure, QSqlError::ConnectionError), server.user);
}

tcForwardWorker::teWait tcForwardWorker::waitOn(qintptr socket, QSocketNotifier::Type type,
                                                const QDeadlineTimer& deadline)
{
    // A false answer from watch() ends the wait before it starts.
    if (!cancel->watch(socket))
        return eStopped;
    QEventLoop loop;
    QTimer late;
    late.setSingleShot(true);
    connect(&late, &QTimer::timeout, &loop, [&loop] { loop.exit(eLate); });
    // A deadline already passed fires at once; the remaining milliseconds are cast to int for the
    // timer.
    late.start(int(qMax<qint64>(0, deadline.remainingTime())));
    int waited = eStopped;
    {
        // The forwarder's end shuts the socket down, which wakes this wait,
        // and quits the thread, which ends this loop (at once, too, when it
        // came before the loop started: exec() then returns -1).
        QSocketNotifier ready(socket, type);
        connect(&ready, &QSocketNotifier::activated, &loop, [&loop] { loop.exit(eReady); });
        waited = loop.exec();
    }
    // Before libpq goes on: it may close this socket.
    cancel->unwatch();
    // exec()'s -1 and any other code become eStopped, and stopping wins even over a ready socket.
    if (stopped() || (waited != eReady && waited != eLate))
        return eStopped;
    return teWait(waited);
}

tcServerAnswer tcForwardWorker::login()
{
    // The driver's own connect blocks for the whole time-out and cannot be
    // broken off: the server is reached first, and a server that answered
    // a moment ago answers the driver at once.
    const tcServerAnswer reached = reach();
    if (!reached.isAccepted() || stopped())
        return reached;
    // Reuses the connection name that closeServer() removed.
    QSqlDatabase db = QSqlDatabase::addDatabase(cServerDriver, serverConnection);
    server.configure(db);
    if (!db.open())
        return tcServerAnswer::ofLogin(db.lastError(), server.user);
    // Only the driver's open connection gets its socket watched, so the forwarder's end can shut
    // it during later statements.
    watchServer();
    // The station writes into the server's tables and never makes them.
    QSqlQuery version(db);
    if (version.exec(cVersionQuery))
        return tcServerAnswer::ofVersion(version.next() ? version.value(0).toInt() : 0);
    // A role outside the stations' group does not see the schema at all.
    QSqlQuery hidden(db);
    if (hidden.exec(QString(cSchemaHidden).arg(tnResultsSchema::cServerSchema)) && hidden.next())
        return tcServerAnswer::noRights(server.user);
    // Neither case applies, so the version query's own error is classified.
    return tcServerAnswer::ofStatement(version.lastError(), db, server.user);
}

void tcForwardWorker::watchServer()
{
    const QVariant handle = QSqlDatabase::database(serverConnection, false).driver()->handle();
    // The type name is checked before the cast; a driver with another handle is left unwatched.
    if (!handle.isValid() || qstrcmp(handle.typeName(), cDriverHandle) != 0)
        return;
    PGconn* conn = *static_cast<PGconn* const*>(handle.constData());
    if (conn)
        cancel->watch(PQsocket(conn));
}

void tcForwardWorker::closeServer()
{
    serverOpen = false;
    // Before the driver closes it: a closed descriptor may soon be another's.
    cancel->unwatch();
    removeConnection(serverConnection);
}

void tcForwardWorker::hear(const tcServerAnswer& answer)
{
    // Broken off by the forwarder's end: nothing the server did.
    if (stopped())
        return;
    // Starts from the current state, so an answer that leaves it unchanged emits nothing below.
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
    // Only unreachable and refused states keep a reason.
    const QString reason = next == eReachable ? QString() : answer.reason();
    // A repeated state emits nothing, except a refusal with a new reason: refused "A" then refused
    // "B" emits again, unreachable twice does not.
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
