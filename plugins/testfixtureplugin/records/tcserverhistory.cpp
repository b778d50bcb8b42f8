/*
 * Asks the results server for a board's run history with libpq's non-blocking calls on a worker
 * thread, and hands the answer back on the asking thread. ask() numbers each question, records it
 * as the newest and queues the work. The worker skips a question a newer one has replaced, then
 * connects, sends the query and reads the rows, all under one deadline, waiting on the socket
 * through tcServerCancel so that a stop can break the wait. The result comes back as answered or
 * notAnswered with the question's number, and the destructor stops the cancel before it ends the
 * thread.
 */
#include "tcserverhistory.h"
#include "tcservercancel.h"
#include <QDeadlineTimer>
#include <QDebug>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <libpq-fe.h>
#include <memory>

namespace {
const char* const cTimedOut = "the server did not answer in time";
const char* const cStopped = "stopped";
const char* const cNoConnection = "no connection could be started";
// How a wait on the server's socket ended.
enum teWait { eStopped = 0, eReady = 1, eLate = 2 };

// The deleters let every return path finish the connection and clear each result, including a
// result that the row loop skips with continue.
struct tsConnectionEnd
{
    void operator()(PGconn* conn) const { PQfinish(conn); }
};
struct tsResultEnd
{
    void operator()(PGresult* result) const { PQclear(result); }
};
using tConnection = std::unique_ptr<PGconn, tsConnectionEnd>;
using tResult = std::unique_ptr<PGresult, tsResultEnd>;

// Waits until the connection's socket is ready, the deadline passes or the
// question is broken off: its socket shut down wakes the wait, and the
// thread's end ends this loop (at once when it came first: exec() is -1).
bool waitOn(PGconn* conn, bool forWriting, const QDeadlineTimer& deadline, tcServerCancel& cancel,
            QString* reason)
{
    const int socket = PQsocket(conn);
    // A missing socket reports libpq's message; a watch refused because the cancel was already
    // stopped reports "stopped".
    if (socket < 0 || !cancel.watch(socket)) {
        *reason = socket < 0 ? QString::fromUtf8(PQerrorMessage(conn)) : cStopped;
        cancel.unwatch();
        return false;
    }
    int waited = eStopped;
    {
        QEventLoop loop;
        QTimer late;
        late.setSingleShot(true);
        QObject::connect(&late, &QTimer::timeout, &loop, [&loop] { loop.exit(eLate); });
        // An expired deadline gives 0 here, so the timer fires at once and the wait ends as late
        // rather than blocking.
        late.start(int(qMax<qint64>(0, deadline.remainingTime())));
        QSocketNotifier ready(socket, forWriting ? QSocketNotifier::Write : QSocketNotifier::Read);
        QObject::connect(&ready, &QSocketNotifier::activated, &loop, [&loop] { loop.exit(eReady); });
        waited = loop.exec();
    }
    // Before libpq goes on: it may close this socket.
    cancel.unwatch();
    // Stopped is tested first, because a shut-down socket wakes the notifier as if it were ready.
    if (cancel.isStopped() || (waited != eReady && waited != eLate)) {
        *reason = cStopped;
        return false;
    }
    if (waited == eLate) {
        *reason = cTimedOut;
        return false;
    }
    return true;
}

bool reachServer(PGconn* conn, const QDeadlineTimer& deadline, tcServerCancel& cancel, QString* reason)
{
    // Polling starts as though libpq had asked to write, which is what a connection just started
    // needs.
    PostgresPollingStatusType status = PGRES_POLLING_WRITING;
    while (status != PGRES_POLLING_OK) {
        if (status == PGRES_POLLING_FAILED || PQstatus(conn) == CONNECTION_BAD) {
            *reason = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
            return false;
        }
        // Waits for the direction the last poll asked for, writing or reading.
        if (!waitOn(conn, status == PGRES_POLLING_WRITING, deadline, cancel, reason))
            return false;
        status = PQconnectPoll(conn);
    }
    return true;
}

bool fetchRows(PGconn* conn, int serial, const QString& partNumber, const QDeadlineTimer& deadline,
               tcServerCancel& cancel, tcBoardHistory* history, QString* reason)
{
    // The serial goes as decimal text, so 1234 is sent as "1234" and cast to bigint by the
    // statement's $1::bigint.
    const QByteArray serialText = QByteArray::number(serial);
    const QByteArray partText = partNumber.toUtf8();
    const char* values[] = {serialText.constData(), partText.constData()};
    const QByteArray statement = tcBoardHistory::query("$1::bigint", "$2").toUtf8();
    // Non-blocking mode keeps PQflush from blocking when the server stops reading.
    if (PQsetnonblocking(conn, 1) != 0
        || !PQsendQueryParams(conn, statement.constData(), 2, nullptr, values, nullptr, nullptr, 0)) {
        *reason = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        return false;
    }
    for (;;) {
        // PQflush returns 1 while some of the query is still unsent, so the wait is for writing;
        // at 0 everything is sent and the wait is for the answer.
        const int flushed = PQflush(conn);
        if (flushed < 0) {
            *reason = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
            return false;
        }
        // Leaves the loop only when everything is sent and PQgetResult can return without
        // blocking.
        if (flushed == 0 && !PQisBusy(conn))
            break;
        if (!waitOn(conn, flushed > 0, deadline, cancel, reason))
            return false;
        if (!PQconsumeInput(conn)) {
            *reason = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
            return false;
        }
    }
    bool ok = false;
    // Drains every result up to the null one; ok is set by any result that has rows, and a failed
    // result records its message as the reason.
    while (PGresult* raw = PQgetResult(conn)) {
        const tResult result(raw);
        if (PQresultStatus(raw) != PGRES_TUPLES_OK) {
            *reason = QString::fromUtf8(PQresultErrorMessage(raw)).trimmed();
            continue;
        }
        ok = true;
        for (int row = 0; row < PQntuples(raw); ++row) {
            QVector<QString> columns;
            // Takes at most cColumns columns and never more than the result has.
            for (int column = 0; column < tcBoardHistory::cColumns && column < PQnfields(raw); ++column)
                columns << QString::fromUtf8(PQgetvalue(raw, row, column));
            history->runs << tcBoardHistory::runOf(columns);
        }
    }
    return ok;
}

// The whole question, on the worker's thread: never longer than the deadline.
bool fetch(const tcResultsServer& server, int serial, const QString& partNumber, tcServerCancel& cancel,
           tcBoardHistory* history, QString* reason)
{
    // One deadline covers both connecting and querying, so the whole question ends within
    // cAnswerMs.
    const QDeadlineTimer deadline(tcServerHistory::cAnswerMs);
    const tConnection conn(PQconnectStart(server.connectionWords().constData()));
    if (!conn) {
        *reason = cNoConnection;
        return false;
    }
    // The query is sent only once the connection is made.
    return reachServer(conn.get(), deadline, cancel, reason)
        && fetchRows(conn.get(), serial, partNumber, deadline, cancel, history, reason);
}
} // namespace

tcServerHistory::tcServerHistory(QObject* parent)
    : QObject(parent),
      cancel(std::make_shared<tcServerCancel>()),
      latest(std::make_shared<std::atomic_int>(0)),
      thread(new QThread(this)),
      worker(new QObject)
{
    // The worker has no parent, so it can be moved to the thread; it is deleted when the thread
    // finishes.
    worker->moveToThread(thread);
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    thread->start();
}

tcServerHistory::~tcServerHistory()
{
    // Stops the cancel before quitting the thread, so a wait blocked on the server wakes and the
    // worker can return within cEndMs.
    cancel->stop();
    thread->quit();
    if (thread->wait(cEndMs))
        return;
    // Only a host name lookup cannot be broken off; it ends by its own time-out.
    qWarning() << "the board history waits for its question to the server to give up";
    thread->wait();
}

int tcServerHistory::ask(const tcResultsServer& server, int serial, const QString& partNumber)
{
    // 0 means no question was asked, because question numbers start at 1.
    if (!server.isSet())
        return 0;
    const int question = ++asked;
    latest->store(question);
    // The work holds copies of the shared pointers and a guarded pointer, so it can still run
    // safely after this object is gone.
    QPointer<tcServerHistory> self(this);
    auto stop = cancel;
    auto newest = latest;
    QMetaObject::invokeMethod(worker, [self, stop, newest, server, serial, partNumber, question] {
        // A newer question came meanwhile: this one's answer is of no use.
        if (stop->isStopped() || newest->load() != question)
            return;
        tcBoardHistory history;
        QString reason;
        const bool ok = fetch(server, serial, partNumber, *stop, &history, &reason);
        // A stop during the fetch drops its answer.
        if (stop->isStopped())
            return;
        // Delivered on the asker's thread, unless it is gone by then.
        QMetaObject::invokeMethod(self.data(), [self, ok, history, reason, question] {
            if (!self)
                return;
            if (ok)
                emit self->answered(question, history);
            else
                emit self->notAnswered(question, reason);
        }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
    // The caller matches this number against the question number carried by the answered and
    // notAnswered signals.
    return question;
}
