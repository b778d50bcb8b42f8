/*
 * Holds the signed-in operator id and a single-shot idle timer that signs the operator out when it
 * fires. Every sign-in, activity note, limit change and run-state change goes through restartIdle.
 * That method arms the timer only when someone is signed in, no run is going and the limit is
 * positive.
 */
#include "tcoperatorsession.h"
#include "barcode/tnoperatorbadge.h"
#include <QTimer>
#include <limits>

tcOperatorSession::tcOperatorSession(QObject* parent) : QObject(parent), idleTimer(new QTimer(this))
{
    // The sign-out's reason travels in queued connections and signal spies.
    qRegisterMetaType<teSignOut>();
    idleTimer->setSingleShot(true);
    // Minutes: a coarse timer is close enough and wakes the machine less.
    idleTimer->setTimerType(Qt::CoarseTimer);
    connect(idleTimer, &QTimer::timeout, this, [this] {
        // This guards against a timeout that fires after a run has started.
        if (!runGoing)
            signOut(eIdle);
    });
}

tcOperatorSession::~tcOperatorSession() = default;

bool tcOperatorSession::signIn(const QString& id)
{
    if (!tnOperatorBadge::isValidId(id))
        return false;
    // Signing in again with the same id emits nothing and only restarts the count. A different id
    // first signs out the previous operator with eReplaced.
    if (id != current) {
        if (isSignedIn())
            signOut(eReplaced);
        current = id;
        emit signedIn(current);
    }
    restartIdle();
    return true;
}

void tcOperatorSession::signOut(teSignOut why)
{
    idleTimer->stop();
    if (!isSignedIn())
        return;
    const QString was = current;
    current.clear();
    emit signedOut(was, why);
}

void tcOperatorSession::setIdleLimitMs(qint64 ms)
{
    idleLimit = qMax<qint64>(0, ms);
    restartIdle();
}

void tcOperatorSession::noteActivity()
{
    restartIdle();
}

void tcOperatorSession::setRunning(bool running)
{
    runGoing = running;
    restartIdle();
}

bool tcOperatorSession::isCountingIdle() const
{
    return idleTimer->isActive();
}

void tcOperatorSession::restartIdle()
{
    idleTimer->stop();
    if (runGoing || !isSignedIn() || idleLimit <= 0)
        return;
    // QTimer takes int milliseconds, so a larger limit is clamped to the int maximum.
    idleTimer->start(int(qMin<qint64>(idleLimit, std::numeric_limits<int>::max())));
}
