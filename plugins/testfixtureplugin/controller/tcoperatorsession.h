#pragma once
#include <QObject>
#include <QString>

class QTimer;

// Who is signed in at the station, without any widget.
//
// An operator signs in with a badge; a new badge signs the new operator in
// (the one before is signed out). With an idle limit set, the operator is
// signed out once the station has been idle that long: idle is the time
// since the last sign-in, scan or run end with no run going; a run in
// progress never counts as idle, however long it takes.
class tcOperatorSession : public QObject
{
    Q_OBJECT
public:
    enum teSignOut { eIdle, eReplaced };
    Q_ENUM(teSignOut)

    explicit tcOperatorSession(QObject* parent = nullptr);
    ~tcOperatorSession() override;

    QString operatorId() const { return current; }
    bool isSignedIn() const { return !current.isEmpty(); }

    // Signs `id` in; false (nothing changes) when it is no valid id. The
    // same id again only counts as activity.
    bool signIn(const QString& id);
    void signOut(teSignOut why);

    // Idle time before the sign-out; 0 (or less) never signs out.
    void setIdleLimitMs(qint64 ms);
    qint64 idleLimitMs() const { return idleLimit; }
    // The station was used (a label scanned): idle time starts again.
    void noteActivity();
    // A run starts or ends: no idle time counts while it goes.
    void setRunning(bool running);
    bool isRunning() const { return runGoing; }
    // True while idle time is counting towards a sign-out.
    bool isCountingIdle() const;

signals:
    void signedIn(const QString& arId);
    void signedOut(const QString& arId, tcOperatorSession::teSignOut aeWhy);

private:
    void restartIdle();

    QString current;
    qint64 idleLimit = 0;
    bool runGoing = false;
    QTimer* idleTimer;
};
