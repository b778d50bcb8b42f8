#include "tctestgrabusb3.h"
#include "controller/tctestfixturecontrolwidget.h"
#include "errorcodes.h"
#include "frames/tcframesaver.h"
#include "tctestcmd.h"
#include <QDebug>

namespace {
const char* const cAcquisitionMode = "GENI WRITE AcquisitionMode 2";
const char* const cPixelFormatMono16 = "GENI WRITE PixelFormat 17825799";
const char* const cCamStart = "CAM START";
const char* const cCamWait = "CAM WAIT ";
const char* const cCamStop = "CAM STOP";
// The host's own wait for a frame gets this share of the step's time-out.
constexpr int cCamWaitPercent = 80;

const char* const cGrabbing = "Grabbing USB 3 frame with %1 second timeout";
const char* const cWaitingForFrame = "Waiting for frame...";
const char* const cTimeoutRaised = "Increased USB 3 frame timeout to 5 seconds";
const char* const cTimeoutDebug = "USB 3 frame timeout";
} // namespace

tcTestGrabUsb3::tcTestGrabUsb3(tcTestFixtureControlWidget* ctrl, int timeoutMs) : tcTestStep(ctrl), timeout(timeoutMs)
{
    if (timeout < cMinTimeoutMs) {
        timeout = cMinTimeoutMs;
        qWarning() << cTimeoutRaised;
    }
    frameTimer.setSingleShot(true);
    frameTimer.setTimerType(Qt::PreciseTimer);
    connect(&frameTimer, &QTimer::timeout, this, &tcTestGrabUsb3::frameTimedOut);
    connect(controller->frameSaver(), &tcFrameSaver::pictureMade, this, &tcTestGrabUsb3::keepFrame);
    buildCommands();
}

tcTestGrabUsb3::~tcTestGrabUsb3()
{
    qDeleteAll(commands);
}

void tcTestGrabUsb3::buildCommands()
{
    // In 64 bits: a time-out above 26,843,545 ms would overflow an int.
    const QString camWait = cCamWait + QString::number(qint64(timeout) * cCamWaitPercent / 100);
    for (const QString& command : {QString(cAcquisitionMode), QString(cPixelFormatMono16), QString(cCamStart),
                                   camWait, QString(cCamStop)})
        commands << new tcTestCmd(controller, command);
}

void tcTestGrabUsb3::frameTimedOut()
{
    timedOut = true;
    qDebug() << cTimeoutDebug;
}

void tcTestGrabUsb3::NewFrame(tpImageBuffer pImage)
{
    if (pImage.isNull())
        return;
    // Outside a run the image file name rests on session fields nobody has
    // checked (no start time, perhaps no work order): such a frame would land
    // in another run's folder, so it is neither kept nor saved. A frame that
    // comes after the capture (during the image check, say) would replace
    // the file the check reads and the run keeps as its record.
    if (!controller->isRunning() || !capturing)
        return;
    // A failed save is reported by the image check, which finds no file.
    const QString fileName = controller->imageFileName(true);
    controller->frameSaver()->save([pImage] {
        const QSharedPointer<QImage> image = pImage->toQImage(0);
        return image ? *image : QImage();
    }, fileName);
}

void tcTestGrabUsb3::keepFrame(quint64 job, const QImage& picture)
{
    // Only a frame that came during this capture counts (a frame from the
    // end of an earlier capture may still be converting); a later one
    // replaces an earlier one.
    if (!capturing || job < firstOwnJob || picture.isNull())
        return;
    capturedFrame = QSharedPointer<QImage>::create(picture);
}

bool tcTestGrabUsb3::runCommands()
{
    // Every command runs even after one failed, so the camera is stopped.
    bool failed = false;
    for (tcTestStep* command : qAsConst(commands)) {
        if (command->runTest() == eFail)
            failed = true;
    }
    return !failed;
}

// Returns false when the run is being stopped.
bool tcTestGrabUsb3::waitForFrame()
{
    while (!timedOut) {
        if (capturedFrame)
            break;
        waitSlice();
        if (stopRequested())
            return false;
    }
    return true;
}

teTestResult tcTestGrabUsb3::runTest()
{
    emit log(name, QString(cGrabbing).arg(QString::number(timeout / 1000.0, 'g', 6)), eNone);
    frameTimer.start(timeout);
    capturing = true;
    firstOwnJob = controller->frameSaver()->lastJob() + 1;
    bool failed = !runCommands();
    emit log(QString(), cWaitingForFrame, eNone);

    teTestResult result = eCancelled;
    if (!waitForFrame()) {
        emit logResult(eCancelled);
    } else {
        frameTimer.stop();
        if (!capturedFrame) {
            emit testError(errorText(eCaptureError), fatalOnError);
            failed = true;
        }
        result = failed ? eFail : ePass;
        emit logResult(result);
    }
    frameTimer.stop();
    capturing = false;
    capturedFrame.reset();
    timedOut = false;
    return result;
}
