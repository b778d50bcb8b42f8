/*
 * Disconnect step. It runs the close prompt, then polls once per wait slice until the controller
 * no longer has a current camera or a stop is requested.
 */
#include "tctestdisconnectcam.h"
#include "controller/tctestfixturecontrolwidget.h"
#include "tctestprompt.h"

namespace {
const char* const cPromptTitle = "Close Device";
const char* const cPromptText = "Please disconnect camera. (File->Close Device)";
const char* const cDisconnected = "----> Disconnected";
} // namespace

tcTestDisconnectCam::tcTestDisconnectCam(tcTestFixtureControlWidget* ctrl) : tcTestStep(ctrl) {}

teTestResult tcTestDisconnectCam::runTest()
{
    emit log(name, QString(), eNone);
    {
        // Its answer is not used: a confirmed cancel arrives as the stop flag.
        tcTestPrompt prompt(controller, cPromptTitle, cPromptText);
        prompt.runTest();
    }
    // The loop has no time limit.
    while (controller->currentCamera()) {
        waitSlice();
        if (stopRequested()) {
            emit logResult(eCancelled);
            return eCancelled;
        }
    }
    emit log(QString(), cDisconnected, eNone);
    // Success returns eNone without emitting logResult, so the step adds no pass or fail of its
    // own.
    return eNone;
}
