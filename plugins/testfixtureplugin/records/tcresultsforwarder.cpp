#include "tcresultsforwarder.h"
#include "tcforwardworker.h"
#include "tcservercancel.h"
#include <QDebug>

tcResultsForwarder::tcResultsForwarder(const QString& localFile, const tcResultsServer& server, QObject* parent)
    : QObject(parent),
      local(localFile),
      cancel(std::make_shared<tcServerCancel>()),
      thread(new QThread(this))
{
    // Reached from here only now, before it runs: afterwards it is the
    // thread's, deleted there when the thread finishes.
    auto* worker = new tcForwardWorker(localFile, server, cancel);
    worker->moveToThread(thread);
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(this, &tcResultsForwarder::wakeWorker, worker, &tcForwardWorker::forward);
    connect(worker, &tcForwardWorker::serverUnreachable, this, &tcResultsForwarder::serverUnreachable);
    connect(worker, &tcForwardWorker::serverRefused, this, &tcResultsForwarder::serverRefused);
    connect(worker, &tcForwardWorker::serverReachable, this, &tcResultsForwarder::serverReachable);
    connect(worker, &tcForwardWorker::runSetAside, this, &tcResultsForwarder::runSetAside);
    connect(worker, &tcForwardWorker::outboxEmpty, this, &tcResultsForwarder::outboxEmpty);
    connect(worker, &tcForwardWorker::runsWaiting, this, &tcResultsForwarder::runsWaiting);
    connect(worker, &tcForwardWorker::runSent, this, &tcResultsForwarder::runSent);
    thread->start();
    forwardNow();
}

tcResultsForwarder::~tcResultsForwarder()
{
    cancel->stop();
    thread->quit();
    if (thread->wait(cEndMs))
        return;
    // Beyond the cancel's reach: a host name lookup, or the driver's own
    // connect right after the server answered. Both end by their own
    // time-outs; a thread left running as the process ends would crash.
    qWarning() << "the results forwarder waits for its connection to the server to give up";
    thread->wait();
}

void tcResultsForwarder::forwardNow()
{
    emit wakeWorker();
}
