#pragma once
#include "tcresultsserver.h"
#include "tcserveranswer.h"
#include "tcservercancel.h"
#include <QDateTime>
#include <QDeadlineTimer>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <memory>

// The forwarder's work, on the forwarder's thread: both database
// connections are made and used there only.
class tcForwardWorker : public QObject
{
    Q_OBJECT
public:
    // `cancel` is stopped by the forwarder when it ends: the worker then
    // starts nothing more, and a call waiting on the server returns at once.
    tcForwardWorker(const QString& localFile, const tcResultsServer& server,
                    std::shared_ptr<tcServerCancel> cancel);
    ~tcForwardWorker() override;

public slots:
    void forward();

signals:
    void serverUnreachable(const QString& reason);
    void serverRefused(const QString& reason);
    void serverReachable();
    void runSetAside(const QString& runId, const QString& reason);
    void outboxEmpty(int sent);
    // How many runs wait in the outbox, at each pass and as they leave it.
    void runsWaiting(int count);
    void runSent(const QString& runId, const QDateTime& at);

private:
    enum teState { eUnknown, eReachable, eUnreachable, eRefused };
    enum teBatch { eEmpty, eMore, eRetry };
    enum teWait { eStopped, eReady, eLate };

    void forwardOnce();
    bool openServer();
    tcServerAnswer login();
    // Reaches the server through libpq without blocking, so that the
    // forwarder's end can break off a silent server's handshake.
    tcServerAnswer reach();
    // Runs this thread's events until `socket` is ready for `type`, the
    // deadline passes or the forwarder ends.
    teWait waitOn(qintptr socket, QSocketNotifier::Type type, const QDeadlineTimer& deadline);
    void watchServer();
    void closeServer();
    bool openLocal(QString* error);
    void closeLocal();
    teBatch sendBatch();
    tcServerAnswer sendRun(const QString& runId);
    tcServerAnswer copyToServer(const QString& runId);
    bool markSent(const QString& runId);
    void countWaiting();
    void setAside(const QString& runId, const QString& reason);
    // Takes the server's answer: the notices follow it, never a guess.
    void hear(const tcServerAnswer& answer);
    bool stopped() const { return cancel->isStopped(); }

    QString localFile;
    tcResultsServer server;
    QString localConnection;
    QString serverConnection;
    std::shared_ptr<tcServerCancel> cancel;
    bool serverOpen = false;
    bool forwarding = false;
    bool askedAgain = false;
    bool asideOffered = false;
    teState state = eUnknown;
    QString stateReason;
    QString lastLocalError;
    int sentSinceEmpty = 0;
    int waiting = 0;
    QTimer* retryTimer;
};
