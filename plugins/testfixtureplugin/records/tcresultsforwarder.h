#pragma once
#include "tcresultsserver.h"
#include <QDateTime>
#include <QObject>
#include <QThread>
#include <memory>

class tcServerCancel;

// Sends every run of the station's results file that is not yet on the
// line's server, on a thread of its own so that the panel never waits for
// the network. The local file is the outbox: a run leaves it only once the
// server has committed all of it, and the run id is the server's key, so a
// retry after any failure never makes a duplicate. A server that cannot be
// reached, or refuses the station, is tried again every few seconds; a run
// the server refuses for its content is set aside and the others go on.
class tcResultsForwarder : public QObject
{
    Q_OBJECT
public:
    tcResultsForwarder(const QString& localFile, const tcResultsServer& server, QObject* parent = nullptr);
    // Breaks off a call waiting on the server and joins the worker's thread,
    // within cEndMs: no thread of the forwarder outlives it. What was not
    // sent stays in the outbox.
    ~tcResultsForwarder() override;

    QString localFile() const { return local; }
    // Sends what is waiting, now (returns at once).
    void forwardNow();

    static constexpr int cRetryMs = 5000;
    static constexpr int cEndMs = 1000;

signals:
    // Each is emitted once per change: the server went away, refused the
    // station (a new reason is a change), or came back.
    void serverUnreachable(const QString& reason);
    void serverRefused(const QString& reason);
    void serverReachable();
    // A run the server refused for its content, set aside in the file.
    void runSetAside(const QString& runId, const QString& reason);
    // The outbox is empty; `sent` runs went out since the last time.
    void outboxEmpty(int sent);
    // How many runs wait to be sent, and each run as the server took it.
    void runsWaiting(int count);
    void runSent(const QString& runId, const QDateTime& at);
    void wakeWorker();

private:
    QString local;
    std::shared_ptr<tcServerCancel> cancel;
    QThread* thread;
};
