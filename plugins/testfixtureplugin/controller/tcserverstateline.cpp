/*
 * Keeps a one-line summary of the results forwarder's state. Each forwarder signal updates one or
 * two fields and emits the rebuilt line through textChanged.
 */
#include "tcserverstateline.h"
#include "tcresultsforwarder.h"

namespace {
const char* const cLine = "Server%1: %2 run(s) waiting; last sent: %3; last refusal: %4";
const char* const cUnreachable = " (not reachable)";
const char* const cSetAside = "run %1: %2";
const char* const cTimeFormat = "yyyy-MM-dd HH:mm:ss";
} // namespace

const char* const tcServerStateLine::cNeverSent = "none yet";
const char* const tcServerStateLine::cNoRefusal = "none";

tcServerStateLine::tcServerStateLine(QObject* parent) : QObject(parent) {}

void tcServerStateLine::follow(tcResultsForwarder* forwarder)
{
    connect(forwarder, &tcResultsForwarder::runsWaiting, this, [this](int count) {
        waiting = count;
        show();
    });
    connect(forwarder, &tcResultsForwarder::runSent, this, [this](const QString&, const QDateTime& at) {
        lastSent = at;
        // A send or a refusal means the server answered, so it counts as reachable again.
        reachable = true;
        show();
    });
    connect(forwarder, &tcResultsForwarder::serverRefused, this, [this](const QString& reason) {
        lastRefusal = reason;
        reachable = true;
        show();
    });
    connect(forwarder, &tcResultsForwarder::runSetAside, this, [this](const QString& runId, const QString& reason) {
        // A set-aside run takes the refusal's place in the line but leaves reachability as it was.
        lastRefusal = QString(cSetAside).arg(runId, reason);
        show();
    });
    connect(forwarder, &tcResultsForwarder::serverUnreachable, this, [this] {
        reachable = false;
        show();
    });
    connect(forwarder, &tcResultsForwarder::serverReachable, this, [this] {
        reachable = true;
        show();
    });
    // Emits the current line at once, so a listener has text before the first signal.
    show();
}

QString tcServerStateLine::text() const
{
    // The chained arg() calls fill %1 with nothing or " (not reachable)", then %2 with the count,
    // then %3 and %4; with nothing received the line reads "Server: 0 run(s) waiting; last sent:
    // none yet; last refusal: none".
    return QString(cLine).arg(reachable ? QString() : QString(cUnreachable)).arg(waiting)
        .arg(lastSent.isValid() ? lastSent.toString(cTimeFormat) : QString(cNeverSent),
             lastRefusal.isEmpty() ? QString(cNoRefusal) : lastRefusal);
}

void tcServerStateLine::show()
{
    emit textChanged(text());
}
