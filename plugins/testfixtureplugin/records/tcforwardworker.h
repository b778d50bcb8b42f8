#pragma once
#include "tcresultsserver.h"
#include <QObject>
#include <QString>
#include <QTimer>

// The forwarder's work, on the forwarder's thread: both database
// connections are made and used there only.
class tcForwardWorker : public QObject
{
    Q_OBJECT
public:
    tcForwardWorker(const QString& localFile, const tcResultsServer& server);
    ~tcForwardWorker() override;

public slots:
    void forward();

signals:
    void serverUnreachable(const QString& reason);
    void serverReachable();
    void outboxEmpty(int sent);

private:
    enum teState { eUnknown, eReachable, eUnreachable };

    bool openServer(QString* error);
    void closeServer();
    bool openLocal(QString* error);
    void closeLocal();
    // Sends up to a batch; -1 on a server failure, else the count sent.
    int sendBatch(QString* error);
    bool sendRun(const QString& runId, QString* error);
    void setReachable(bool reachable, const QString& reason);

    QString localFile;
    tcResultsServer server;
    QString localConnection;
    QString serverConnection;
    bool serverOpen = false;
    teState state = eUnknown;
    int sentSinceEmpty = 0;
    QTimer* retryTimer;
};
