#pragma once
#include "tcresultsserver.h"
#include "tcserveranswer.h"
#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <memory>

// The forwarder's work, on the forwarder's thread: both database
// connections are made and used there only.
class tcForwardWorker : public QObject
{
    Q_OBJECT
public:
    // `stopping` is set by the forwarder when it ends: the worker then
    // stops between two runs and starts nothing more.
    tcForwardWorker(const QString& localFile, const tcResultsServer& server,
                    std::shared_ptr<std::atomic_bool> stopping);
    ~tcForwardWorker() override;

public slots:
    void forward();

signals:
    void serverUnreachable(const QString& reason);
    void serverRefused(const QString& reason);
    void serverReachable();
    void runSetAside(const QString& runId, const QString& reason);
    void outboxEmpty(int sent);

private:
    enum teState { eUnknown, eReachable, eUnreachable, eRefused };
    enum teBatch { eEmpty, eMore, eRetry };

    bool openServer();
    tcServerAnswer login();
    void closeServer();
    bool openLocal(QString* error);
    void closeLocal();
    teBatch sendBatch();
    tcServerAnswer sendRun(const QString& runId);
    tcServerAnswer copyToServer(const QString& runId);
    bool markSent(const QString& runId);
    void setAside(const QString& runId, const QString& reason);
    // Takes the server's answer: the notices follow it, never a guess.
    void hear(const tcServerAnswer& answer);
    bool stopped() const { return stopping->load(); }

    QString localFile;
    tcResultsServer server;
    QString localConnection;
    QString serverConnection;
    std::shared_ptr<std::atomic_bool> stopping;
    bool serverOpen = false;
    bool asideOffered = false;
    teState state = eUnknown;
    QString stateReason;
    QString lastLocalError;
    int sentSinceEmpty = 0;
    QTimer* retryTimer;
};
