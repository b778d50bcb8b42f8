// The shutdown of a booted board when a run stops early: the engine's own
// steps, made for the occasion, recorded under a section of their own.
#include "tctestfixturecontrolwidget.h"
#include "poweroff.h"
#include "steps/stepfactories.h"
#include "steps/tctestprompt.h"
#include "steps/tctestwait.h"
#include "steps/tctestwriteline.h"
#include <memory>

namespace {
const QString cShutdownHeader = "Shut down due to failure or cancellation";
const QString cUnresponsiveText = "Board unresponsive. Flip the main power switch to the off position.";
constexpr int cShutdownPromptTimeoutMs = 10000;

// The run is stopping already; the board still has to be brought down.
tcTestWait* ignoringStop(tcTestWait* wait)
{
    wait->setIgnoreCancel(true);
    return wait;
}
} // namespace

void tcTestFixtureControlWidget::runShutdownSequence()
{
    log(cShutdownHeader);
    QString message = cUnresponsiveText;
    tcTestWait* promptWait = newWaitForPrompt(this, cShutdownPromptTimeoutMs, true, cPromptWaitBreakMs);
    if (runShutdownStep(ignoringStop(promptWait)) == ePass) {
        runShutdownStep(new tcTestWriteLine(this, tnPowerOff::cCommand));
        const teTestResult halt = runShutdownStep(
            ignoringStop(newWaitForHalt(this, tnPowerOff::cHaltTimeoutMs, false, tnPowerOff::cHaltBreakMs)));
        message = tnPowerOff::promptText(halt == ePass);
    }
    runShutdownStep(new tcTestPrompt(this, tnPowerOff::cPromptTitle, message));
}

teTestResult tcTestFixtureControlWidget::runShutdownStep(tcTestStep* step)
{
    // These steps exist only for the occasion.
    const std::unique_ptr<tcTestStep> owned(step);
    return runRecordedStep(owned.get(), cShutdownHeader);
}
