#include "tcresultsforwarder.h"
#include "tcforwardworker.h"

tcResultsForwarder::tcResultsForwarder(const QString& localFile, const tcResultsServer& server, QObject* parent)
    : QObject(parent), local(localFile), worker(new tcForwardWorker(localFile, server))
{
    worker->moveToThread(&thread);
    connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(this, &tcResultsForwarder::wakeWorker, worker, &tcForwardWorker::forward);
    connect(worker, &tcForwardWorker::serverUnreachable, this, &tcResultsForwarder::serverUnreachable);
    connect(worker, &tcForwardWorker::serverReachable, this, &tcResultsForwarder::serverReachable);
    connect(worker, &tcForwardWorker::outboxEmpty, this, &tcResultsForwarder::outboxEmpty);
    thread.start();
    forwardNow();
}

tcResultsForwarder::~tcResultsForwarder()
{
    // A send in progress finishes (or times out) first; the outbox keeps
    // whatever did not go out.
    thread.quit();
    thread.wait();
}

void tcResultsForwarder::forwardNow()
{
    emit wakeWorker();
}
