#pragma once
#include "tcteststep.h"

// Asks the operator to open the camera device in the host and waits until
// the host hands the camera over. No time-out: only a cancel ends the wait.
class tcTestConnectCam : public tcTestStep
{
    Q_OBJECT
public:
    tcTestConnectCam(tcTestFixtureControlWidget* controller, const QString& deviceName);

    teTestResult runTest() override;

private:
    QString deviceName;
};
