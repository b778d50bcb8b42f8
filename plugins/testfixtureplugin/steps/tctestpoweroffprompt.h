#pragma once
#include "tctestprompt.h"

// The last prompt of a run: tells the operator to switch the power off. It
// says the board has halted only when the halt wait before it saw the halt in
// this run; otherwise it says the power-off timed out, as the run engine's
// own shutdown does. The halt wait's own result decides, not whether the
// board was up: a board that never booted never halts either.
class tcTestPowerOffPrompt : public tcTestPrompt
{
    Q_OBJECT
public:
    tcTestPowerOffPrompt(tcTestFixtureControlWidget* controller, tcTestStep* haltWait);

protected:
    QString promptText() const override;

private:
    bool halted = false;
};
