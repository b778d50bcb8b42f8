#include "tctestpoweroffprompt.h"
#include "controller/poweroff.h"
#include "controller/tctestfixturecontrolwidget.h"

tcTestPowerOffPrompt::tcTestPowerOffPrompt(tcTestFixtureControlWidget* ctrl)
    : tcTestPrompt(ctrl, tnPowerOff::cPromptTitle, tnPowerOff::cHaltedText)
{
}

QString tcTestPowerOffPrompt::promptText() const
{
    // The halt wait clears the booted flag only when it sees the halt.
    return controller->isCameraBooted() ? tnPowerOff::cHaltTimedOutText : tnPowerOff::cHaltedText;
}
