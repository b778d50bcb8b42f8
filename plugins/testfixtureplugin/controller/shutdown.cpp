// The shutdown of a booted board when a run stops early: the engine's own
// steps, made for the occasion, recorded under a section of their own.
#include "tctestfixturecontrolwidget.h"
#include "poweroff.h"
#include "steps/stepfactories.h"
#include "steps/tctestprompt.h"
#include "steps/tctestwait.h"
#include "steps/tctestwriteline.h"
#include "tcviewercloseguard.h"
#include <memory>

namespace {
const QString cShutdownHeader = "Shut down due to failure or cancellation";
const QString cUnresponsiveText = "Board unresponsive. Flip the main power switch to the off position.";
constexpr int cShutdownPromptTimeoutMs = 10000;
// ---- viewer closed mid-run ----
// The viewer is going: the board is brought down if it answers at once,
// and nobody is left to acknowledge a prompt.
constexpr int cClosingWaitMs = 3000;
// ---- end viewer closed mid-run ----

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
    // ---- viewer closed mid-run ----
    const tcViewerCloseGuard* guard = tcViewerCloseGuard::of(this);
    const bool unattended = guard && guard->isClosing();
    const auto capped = [unattended](int ms) { return unattended ? qMin(ms, cClosingWaitMs) : ms; };
    // ---- end viewer closed mid-run ----
    QString message = cUnresponsiveText;
    tcTestWait* promptWait = newWaitForPrompt(this, capped(cShutdownPromptTimeoutMs), true, cPromptWaitBreakMs);
    if (runShutdownStep(ignoringStop(promptWait)) == ePass) {
        runShutdownStep(new tcTestWriteLine(this, tnPowerOff::cCommand));
        const teTestResult halt = runShutdownStep(ignoringStop(
            newWaitForHalt(this, capped(tnPowerOff::cHaltTimeoutMs), false, tnPowerOff::cHaltBreakMs)));
        message = tnPowerOff::promptText(halt == ePass);
    }
    // ---- lost console ----
    if (console->isLost())
        message = tnPowerOff::cConsoleLostText;
    // ---- end lost console ----
    // ---- viewer closed mid-run: the message goes on record only ----
    if (unattended) {
        log(QString(), message);
        return;
    }
    // ---- end viewer closed mid-run ----
    runShutdownStep(new tcTestPrompt(this, tnPowerOff::cPromptTitle, message));
}

teTestResult tcTestFixtureControlWidget::runShutdownStep(tcTestStep* step)
{
    // These steps exist only for the occasion.
    const std::unique_ptr<tcTestStep> owned(step);
    return runRecordedStep(owned.get(), cShutdownHeader);
}
