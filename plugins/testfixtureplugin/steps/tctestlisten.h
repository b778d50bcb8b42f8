#pragma once
#include "tctestserial.h"

class QTimer;

// Serves the fixture side of the board test script's tagged-line protocol:
// queues the console lines that carry the tag, asks the operator the
// script's questions and shows its notices, writes the answers back, turns
// the script's reports into errors and results, judges its measurements
// against the run's limits, and ends with the script's verdict, on a
// time-out between batches of lines, on cancellation, or at once when the
// console is lost or the board restarts.
//
// The queue of tagged lines is the base's received list; its matched flag
// says that the queue was fed.
class tcTestListen : public tcTestSerial
{
    Q_OBJECT
public:
    tcTestListen(tcTestFixtureControlWidget* controller, const QString& tagPattern, int timeoutMs);
    ~tcTestListen() override;

    teTestResult runTest() override;

    // Interrupts the script, waits (up to 5 s, ignoring the stop flag) for
    // the shell prompt, then stops listening.
    void abortScript();
    // Disconnects from the console lines and forgets the queue and the
    // per-run flags.
    void stopListening();

    // Acts on one queued tagged line (with or without its line end); reads
    // only the fields the line has. Returns true when the line was the
    // script's final report ("FINISH"). Reachable on its own, so that board
    // lines can be fed to it directly.
    bool handleLine(const QString& line);

    int timeoutMs() const { return timeout; }
    bool isListening() const { return keepListening; }
    bool hasFailed() const { return failed; }
    QStringList queuedLines() const { return received; }

    // The protocol's words on the wire.
    static const QString cTestScriptTitle;

protected:
    // The operator dialogs of "RESPOND" and "NOTIFY". The question's result
    // (ePass for Yes) decides the answer written back. A harness that feeds
    // lines without an operator may override them.
    virtual teTestResult askOperator(const QString& question);
    virtual void notifyOperator(const QString& notice);

private:
    // A failure the script reported: the error, then its line in the log.
    void reportFailure(const QString& word, const QString& reason, bool fatal);
    // A MEASURE line: judged with the run's limits, shown as one message
    // line and its verdict, recorded; a failure when outside its limits or
    // unreadable.
    void reportMeasurement(const QString& line);
    teTestResult endOnTimeout();
    teTestResult endOnCancel();
    // The console was lost or the board restarted: the script is gone.
    teTestResult endOnConsoleFault(const QString& fault);

    bool keepListening = false;
    int timeout;
    QTimer* timer;
    bool timedOut = false;
    // A check of the script failed (partial failure or final "FAIL").
    bool failed = false;
};
