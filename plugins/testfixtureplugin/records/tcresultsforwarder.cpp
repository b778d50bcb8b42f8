#include "tcresultsforwarder.h"
#include "tcforwardworker.h"

tcResultsForwarder::tcResultsForwarder(const QString& localFile, const tcResultsServer& server, QObject* parent)
    : QObject(parent),
      local(localFile),
      stopping(std::make_shared<std::atomic_bool>(false)),
      // No parent: a thread still blocked at the end outlives this object.
      thread(new QThread),
      worker(new tcForwardWorker(localFile, server, stopping))
{
    worker->moveToThread(thread);
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(this, &tcResultsForwarder::wakeWorker, worker, &tcForwardWorker::forward);
    connect(worker, &tcForwardWorker::serverUnreachable, this, &tcResultsForwarder::serverUnreachable);
    connect(worker, &tcForwardWorker::serverRefused, this, &tcResultsForwarder::serverRefused);
    connect(worker, &tcForwardWorker::serverReachable, this, &tcResultsForwarder::serverReachable);
    connect(worker, &tcForwardWorker::runSetAside, this, &tcResultsForwarder::runSetAside);
    connect(worker, &tcForwardWorker::outboxEmpty, this, &tcResultsForwarder::outboxEmpty);
    thread->start();
    forwardNow();
}

tcResultsForwarder::~tcResultsForwarder()
{
    stopping->store(true);
    thread->quit();
    if (thread->wait(cEndMs)) {
        delete thread;
        return;
    }
    // Blocked in a call to the server, which ends by its own time-outs: the
    // thread then finishes and removes itself.
    disconnect(worker, nullptr, this, nullptr);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // It may have finished a moment ago, before the connection was made.
    if (thread->isFinished())
        delete thread;
}

void tcResultsForwarder::forwardNow()
{
    emit wakeWorker();
}
