// The test sequences: one step list per board test, built once, and the
// camera their steps take frames from.
#include "tctestfixturecontrolwidget.h"
#include "poweroff.h"
#include "errorcodes.h"
#include "steps/stepfactories.h"
#include "steps/tctestconnectcam.h"
#include "steps/tctestdisconnectcam.h"
#include "steps/tctestgrabusb3.h"
#include "steps/tctestpoweroffprompt.h"
#include "steps/tctestprompt.h"
#include "steps/tctestquestion.h"
#include "steps/tctestscript.h"
#include "steps/tctestvalidateimg.h"
#include "steps/tctestwait.h"
#include "steps/tctestwriteline.h"
#include <QMessageBox>

namespace {
// The board whose catalogue row names the production test.
const QString cProductionPartNumber = "80-004410";

// Texts of the power override section: a prompt, then two yes/no questions, each built with Yes
// and the error text of its own failure.
const QString cPowerOverrideTitle = "Power Override";
const QString cPowerOverrideSection = "Power Override Test";
const QString cPowerOverridePrompt = "Ensure the main power switch is in the off position. "
                                     "Flip S1 on the GPIO board toward the D-sub connectors.";
const QString cStayedOffQuestion = "Flip the main power switch to the on position. "
                                   "Did the camera remain off?";
const QString cTurnedOnQuestion = "Flip S1 on the GPIO board away from the D-sub connectors. "
                                  "Did the camera turn on?";

const QString cHdmiTitle = "HDMI Output";
const QString cHdmiQuestion = "Do you see a valid color bars image on the HDMI monitor?";

const QString cResistorBoxTitle = "Disable Resistor Box";
const QString cResistorBoxPrompt = "Disable the resistor box and then click OK to continue.";

const QString cBootSection = "Boot-up and Login";
// The login wait is given 35 s in all and a 10 s interval, passed as they are to newWaitForLogin.
constexpr int cBootTimeoutMs = 35000;
constexpr int cBootBreakMs = 10000;

const QString cScriptSection = "ARM Test Script";
const QString cScriptPath = "/home/root/io_test_fixture/run_usb3_test.sh";
// The script step is given 45 s to listen and this tag, passed as they are to tcTestScript.
constexpr int cScriptListenTimeoutMs = 45000;
const QString cScriptTag = "TESTFIXTURE";

const QString cCaptureSection = "Capture USB 3 Image";
const QString cCameraDevice = "USB 3 Interface Board Test Fixture";
constexpr int cGrabTimeoutMs = 10000;

const QString cShutdownSection = "Shut down";

// Sets the step's name and hands the same step back, so it can sit inside the << chain below; in
// the run loop a named step opens a new section of the status log.
tcTestStep* named(tcTestStep* step, const QString& name)
{
    step->setName(name);
    return step;
}
using namespace tnPowerOff;
} // namespace

// Each catalogue test name gets one empty step list; the contains check means entries sharing a
// test name share one list and existing lists are never replaced. Only the production list is
// filled after that.
void tcTestFixtureControlWidget::buildTestSequences()
{
    for (const tcBoardEntry& entry : boardCatalogue) {
        if (!testSequences.contains(entry.testName))
            testSequences.insert(entry.testName, new QVector<tcTestStep*>);
    }
    buildProductionSequence();
}

// The production test is found through its part number's catalogue row; with no such row, or no
// list for its name, the sequence stays empty and a run of that test fails as testing nothing.
void tcTestFixtureControlWidget::buildProductionSequence()
{
    const QString testName = boardTestName(cProductionPartNumber);
    QVector<tcTestStep*>* steps = testSequences.value(testName);
    if (testName.isEmpty() || !steps)
        return;

    // The halt wait is made first because the same object is both a step and the power-off
    // prompt's argument, so the prompt can come after it in the list.
    tcTestWait* haltWait = newWaitForHalt(this, cHaltTimeoutMs, false, cHaltBreakMs);
    *steps << named(new tcTestPrompt(this, cPowerOverrideTitle, cPowerOverridePrompt), cPowerOverrideSection)
           << new tcTestQuestion(this, cPowerOverrideTitle, cStayedOffQuestion, QMessageBox::Yes, errorText(eOverrideNotGrounded))
           << new tcTestQuestion(this, cPowerOverrideTitle, cTurnedOnQuestion, QMessageBox::Yes, errorText(eOverrideStuckGrounded))
           << named(new tcTestQuestion(this, cHdmiTitle, cHdmiQuestion, QMessageBox::Yes, errorText(eHdmiError)), cHdmiTitle)
           << new tcTestPrompt(this, cResistorBoxTitle, cResistorBoxPrompt)
           << named(newWaitForLogin(this, cBootTimeoutMs, true, cBootBreakMs), cBootSection)
           << newLoginAsRoot(this)
           << newPresetPromptWait(this)
           << named(new tcTestScript(this, cScriptPath, cScriptListenTimeoutMs, cScriptTag), cScriptSection)
           << named(new tcTestConnectCam(this, cCameraDevice), cCaptureSection)
           << new tcTestGrabUsb3(this, cGrabTimeoutMs)
           << new tcTestValidateImg(this, referenceImagePath, &tcTestFixtureControlWidget::imageFileName)
           << new tcTestDisconnectCam(this)
           << named(newPresetPromptWait(this), cShutdownSection)
           << new tcTestWriteLine(this, cCommand)
           << haltWait << new tcTestPowerOffPrompt(this, haltWait);
}

// Only steps of the current board test's list are wired. The old camera is cut off first, so a
// step never gets frames from both cameras. With no list, the camera is not replaced; with a null
// camera, the steps are left unwired.
void tcTestFixtureControlWidget::setCamera(tcCameraInterface* pCamera)
{
    const QVector<tcTestStep*>* list = testSequences.value(boardTestName());
    if (!list)
        return;
    for (tcTestStep* step : *list) {
        if (camera)
            disconnect(camera, &tcCameraInterface::NewFrame, step, &tcTestStep::NewFrame);
    }
    camera = pCamera;
    if (!camera)
        return;
    for (tcTestStep* step : *list)
        connect(camera, &tcCameraInterface::NewFrame, step, &tcTestStep::NewFrame);
}
