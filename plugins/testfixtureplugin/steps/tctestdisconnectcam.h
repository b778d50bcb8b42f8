#pragma once
#include "tcteststep.h"

// Asks the operator to close the camera device in the host and waits until
// the host withdraws the camera. No time-out: only a cancel ends the wait.
class tcTestDisconnectCam : public tcTestStep
{
    Q_OBJECT
public:
    explicit tcTestDisconnectCam(tcTestFixtureControlWidget* controller);

    teTestResult runTest() override;
};
