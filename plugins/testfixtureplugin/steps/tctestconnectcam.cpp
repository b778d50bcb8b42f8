/*
 * Connect step. It runs the connect prompt, then polls the controller once per wait slice until
 * the controller has a current camera or a stop is requested.
 */
#include "tctestconnectcam.h"
#include "controller/tctestfixturecontrolwidget.h"
#include "tctestprompt.h"

namespace {
const char* const cPromptTitle = "Open Device";
const char* const cPromptText = "Please connect to %1. (File->Open Device)";
const char* const cConnected = "----> Connected";
} // namespace

tcTestConnectCam::tcTestConnectCam(tcTestFixtureControlWidget* ctrl, const QString& asDeviceName)
    : tcTestStep(ctrl), deviceName(asDeviceName)
{
}

teTestResult tcTestConnectCam::runTest()
{
    emit log(name, QString(), eNone);
    {
        // Its answer is not used: a confirmed cancel arrives as the stop flag.
        tcTestPrompt prompt(controller, cPromptTitle, QString(cPromptText).arg(deviceName));
        prompt.runTest();
    }
    // The loop has no time limit.
    while (!controller->currentCamera()) {
        waitSlice();
        if (stopRequested()) {
            emit logResult(eCancelled);
            return eCancelled;
        }
    }
    emit log(QString(), cConnected, eNone);
    // A successful connect returns eNone and emits no logResult, so this step adds no pass or fail
    // of its own.
    return eNone;
}
