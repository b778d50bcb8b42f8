#pragma once
#include "tcresultsserver.h"
#include <QObject>
#include <QPointer>
#include <QThread>

class tcForwardWorker;

// Sends every run of the station's results file that is not yet on the
// line's server, on a thread of its own so that the panel never waits for
// the network. The local file is the outbox: a run leaves it only once the
// server has committed it, and the run id is the server's key, so a retry
// after any failure never makes a duplicate. A server that cannot be
// reached is tried again every few seconds.
class tcResultsForwarder : public QObject
{
    Q_OBJECT
public:
    tcResultsForwarder(const QString& localFile, const tcResultsServer& server, QObject* parent = nullptr);
    ~tcResultsForwarder() override;

    QString localFile() const { return local; }
    // Sends what is waiting, now (returns at once).
    void forwardNow();

    static constexpr int cRetryMs = 5000;

signals:
    // Each is emitted once per change: the server went away, or came back.
    void serverUnreachable(const QString& reason);
    void serverReachable();
    // The outbox is empty; `sent` runs went out since the last time.
    void outboxEmpty(int sent);
    void wakeWorker();

private:
    QString local;
    QThread thread;
    QPointer<tcForwardWorker> worker;
};
