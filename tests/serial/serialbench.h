#pragma once
#include "common/dialoganswerer.h"
#include "common/ptyboard.h"
#include "common/testenv.h"
#include "steps/tcteststep.h"
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class tcTestFixtureControlWidget;

// One test's world: a fresh settings store, a control panel, a board on a
// real pseudo-terminal whose slave the panel's port is set to, and a dialog
// answerer that records (and closes) any dialog nobody expected.
class SerialBench
{
public:
    SerialBench();
    ~SerialBench();

    // The pseudo-terminal exists and the panel's port names its slave.
    bool isReady() const;

    tcTestFixtureControlWidget* panel() const { return panelWidget.get(); }
    PtyBoard& board() { return *ptyBoard; }
    DialogAnswerer& dialogs() { return *answerer; }

    bool openPort();
    QString statusLog() const;
    QString consolePane() const;

    // The board plays a shell: every time the fixture has sent `trigger`
    // (counted over everything sent so far) it writes `reply`, at most
    // `times` times, after skipping the first `skip` triggers.
    void replyOn(const QByteArray& trigger, const QByteArray& reply, int skip = 0, int times = 1);
    // Writes `bytes` from the board as soon as `step` has logged its
    // announcement, i.e. right after it started listening.
    void writeOnAnnouncement(tcTestStep* step, const QByteArray& bytes);

    // Runs `body` as the only step of a real run of the panel, so that a
    // fatal testError (or a confirmed cancel) raises the run's stop flag. The
    // run opens the port itself. Returns false when the body did not run.
    bool runInsideRun(const std::function<void()>& body);
    // Inside runInsideRun: raises the run's stop flag the way a fatal error
    // does. Returns whether the flag is now set.
    bool raiseStop(const QString& reason = QStringLiteral("ERR9-9 stop for the test"));

private:
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<DialogAnswerer> answerer;
    std::unique_ptr<tcTestFixtureControlWidget> panelWidget;
    std::unique_ptr<PtyBoard> ptyBoard;
};

// The board's shell prompt, on a fresh line, as the suites' boards print it.
extern const QByteArray cShellPrompt;
// The console's interrupt character as the fixture sends it: ETX, line feed.
extern const QByteArray cInterruptLine;
