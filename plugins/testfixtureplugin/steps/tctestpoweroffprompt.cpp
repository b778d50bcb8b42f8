#include "tctestpoweroffprompt.h"
#include "controller/poweroff.h"

tcTestPowerOffPrompt::tcTestPowerOffPrompt(tcTestFixtureControlWidget* ctrl, tcTestStep* haltWait)
    : tcTestPrompt(ctrl, tnPowerOff::cPromptTitle, tnPowerOff::cHaltedText)
{
    // The halt wait runs before this prompt in every run and reports a result
    // each time, so the flag is never left over from an earlier run.
    connect(haltWait, &tcTestStep::logResult, this, [this](teTestResult result) { halted = result == ePass; });
}

QString tcTestPowerOffPrompt::promptText() const
{
    return tnPowerOff::promptText(halted);
}
