#pragma once
#include "tctestprompt.h"

// The last prompt of a run: tells the operator to switch the power off. It
// says the board has halted only when the halt wait before it saw the halt
// (the board's Linux is no longer up); otherwise it says the power-off timed
// out, as the run engine's own shutdown does.
class tcTestPowerOffPrompt : public tcTestPrompt
{
    Q_OBJECT
public:
    explicit tcTestPowerOffPrompt(tcTestFixtureControlWidget* controller);

protected:
    QString promptText() const override;
};
