// Grabbing a USB 3 frame from the simulated camera during a run, saving it,
// and checking it against the reference picture.
#include "camerarun.h"
#include "frames/tcframesaver.h"
#include "steps/tctestgrabusb3.h"
#include "steps/tctestvalidateimg.h"
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>

namespace {
// The reference the validate step compares against; a healthy frame from the simulated camera
// equals it pixel for pixel.
const QString cReference = ":/ref_imgs/usb3_ref_img.png";
const QString cConfirm = "Are you sure you want to cancel the test?";
// The grab step's timeout. Its CAM WAIT uses 80 % of it: 10000 gives 8000, 5000 gives 4000, 60000
// gives 48000.
constexpr int cTimeoutMs = 10000;
// Shorter timeouts are raised to this value, as shortTimeoutRaised checks with 3000.
constexpr int cShortestTimeoutMs = 5000;
constexpr int cLongTimeoutMs = 60000;
constexpr int cOperatorDelayMs = 200;
// The saved frame's path: folders from CameraRun's session data, then "USB3-", the device serial
// cDeviceSerial (57), and a time stamp of one four-digit group and five two-digit groups.
const QRegularExpression cImageName("/100-2/WO 100-2-3/USB3-57-\\d{4}(-\\d\\d){5}\\.png$");

// Builds the status lines for the grab step's five commands in the order they are sent, each
// passing; camWaitMs must be the step's 80 % figure.
QString commandLines(int camWaitMs)
{
    QString lines;
    for (const QString& c : {QString("GENI WRITE AcquisitionMode 2"), QString("GENI WRITE PixelFormat 17825799"),
                             QString("CAM START"), "CAM WAIT " + QString::number(camWaitMs), QString("CAM STOP")})
        lines += "* Executing command: '" + c + "'\n----> Pass\n";
    return lines;
}

// The grey level of the reference at (x, y), from the picture's rule.
QRgb referencePixel(int x, int y)
{
    // Scales x + y from 0..4720 onto 0..65536, adds 127 and divides by 256. At (15, 15): 30 *
    // 65536 / 4720 = 416, plus 127 is 543, so level 2. Near the far corner the result reaches 256,
    // hence the cap at 255.
    const int level = qMin(255, int((qint64(x) + y) * 65536 / 4720 + 127) / 256);
    return qRgb(level, level, level);
}
} // namespace

class tst_Capture : public QObject
{
    Q_OBJECT
private slots:
    void healthyFramePasses();
    void mismatchReport_data();
    void mismatchReport();
    void missingFile();
    void longTimeoutCamWait();
    void refusedCommand_data();
    void refusedCommand();
    void noFrame();
    void shortTimeoutRaised();
    void framesOutsideRunNotSaved();
    void unconvertibleFrameKeepsNothing();
    void secondFrameReplacesFirst();
    void cancelWhileWaitingThenRunAgain();
    void lateFrameNotKeptForNextCapture();
    void mismatchPictureMarksThePixel();
    void cancelWhileCheckWaitsForSave();

private:
    // Both pointers belong to the panel once useSteps has them; the tests only watch them.
    struct tcSteps
    {
        tcTestGrabUsb3* grab;
        tcTestValidateImg* validate;
    };
    tcSteps useCaptureSteps(CameraRun& run, int timeoutMs = cTimeoutMs);
};

// Lists the steps before opening the camera, because frames reach only the steps listed when the
// camera opens.
tst_Capture::tcSteps tst_Capture::useCaptureSteps(CameraRun& run, int timeoutMs)
{
    // The check is given the panel's imageFileName member, and through it finds the file the grab
    // saved.
    tcSteps steps{new tcTestGrabUsb3(run.panel(), timeoutMs),
                  new tcTestValidateImg(run.panel(), cReference, &tcTestFixtureControlWidget::imageFileName)};
    steps.grab->setName("Grab");
    steps.validate->setName("Validate");
    run.useSteps({steps.grab, steps.validate});
    run.camera().open();
    return steps;
}

void tst_Capture::healthyFramePasses()
{
    CameraRun run;
    tcSteps steps = useCaptureSteps(run);
    QSignalSpy grabbed(steps.grab, &tcTestStep::logResult);
    QSignalSpy validated(steps.validate, &tcTestStep::logResult);
    run.run();

    QCOMPARE(run.panel()->failureList(), QStringList{});
    QCOMPARE(grabbed.count(), 1);
    QCOMPARE(grabbed.at(0).at(0).value<teTestResult>(), ePass);
    QCOMPARE(validated.count(), 1);
    QCOMPARE(validated.at(0).at(0).value<teTestResult>(), ePass);
    const QString rule = "+" + QString(79, '-');
    const QString expected = "\n" + rule + "\n| Grab\n" + rule + "\n\n* Grabbing USB 3 frame with 10 second timeout\n"
                             + commandLines(8000) + "* Waiting for frame...\n----> Pass\n\n" + rule + "\n| Validate\n"
                             + rule + "\n\n* Validating image\n----> Pass\n";
    // Compared with contains, not equality; on failure the whole status is printed.
    QVERIFY2(run.statusText().contains(expected), qPrintable(run.statusText()));

    const QStringList images = run.savedImages();
    QCOMPARE(images.size(), 1);
    QVERIFY2(cImageName.match(images.first()).hasMatch(), qPrintable(images.first()));
    // The saved file decodes to exactly the reference picture.
    QVERIFY(QImage(images.first()) == QImage(cReference));
    QVERIFY(run.mismatchPictures().isEmpty());

    // The same bytes as the frame saved directly, as it always was.
    const QString direct = run.logFolder() + "direct.png";
    // A fresh frame from the same camera, saved straight to PNG. The captured file must match it
    // byte for byte, not just pixel for pixel.
    QVERIFY(run.camera().makeFrame()->toQImage(0)->save(direct, "PNG", 0));
    QFile saved(images.first()), expectedBytes(direct);
    QVERIFY(saved.open(QIODevice::ReadOnly) && expectedBytes.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll() == expectedBytes.readAll());
}

void tst_Capture::mismatchReport_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("value");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("report");

    // The check reports both sizes, then compares the 16x16 corner from (0, 0) and names each
    // pixel that differs there.
    const QString head = "Reference frame dimensions: 2560 x 2160\n16x16 pixel comparison starting at (0, 0):";
    // A 16-bit value of 0xffff shows as white; at (3, 0) the reference level is 0, which is black.
    QTest::newRow("white pixel at (3, 0)") << QPoint(3, 0) << 0xffff << QSize()
                                           << "Captured frame dimensions: 2560 x 2160\n" + head
                                                  + "\n    Mismatch (3, 0): ref=0xff000000, pix=0xffffffff";
    // At (15, 15) referencePixel gives level 2, so the text expects ref=0xff020202.
    QTest::newRow("black pixel at (15, 15)")
        << QPoint(15, 15) << 0 << QSize()
        << "Captured frame dimensions: 2560 x 2160\n" + head + "\n    Mismatch (15, 15): ref=0xff"
               + QString::number(referencePixel(15, 15) & 0xffffff, 16).rightJustified(6, '0')
               + ", pix=0xff000000";
    // The pixel lies outside the compared corner, so the report has no mismatch line, yet the
    // check still fails.
    QTest::newRow("outside the corner: no mismatch line")
        << QPoint(100, 100) << 0 << QSize() << "Captured frame dimensions: 2560 x 2160\n" + head;
    // An x of -1 switches the wrong pixel off, so the frame differs only in size and its corner
    // still matches.
    QTest::newRow("wrong size, same corner") << QPoint(-1, -1) << 0 << QSize(640, 480)
                                             << "Captured frame dimensions: 640 x 480\n" + head;
    // A 4 x 4 frame: only its own 16 pixels are compared, and (1, 1) is black in the reference.
    QTest::newRow("tiny frame compares its own pixels only")
        << QPoint(1, 1) << 0xffff << QSize(4, 4)
        << "Captured frame dimensions: 4 x 4\n" + head + "\n    Mismatch (1, 1): ref=0xff000000, pix=0xffffffff";
}

void tst_Capture::mismatchReport()
{
    QFETCH(QPoint, pos);
    QFETCH(int, value);
    QFETCH(QSize, size);
    QFETCH(QString, report);

    CameraRun run;
    tcSimCamera::tcFaults faults;
    // The wrong pixel is switched on only for rows with x >= 0.
    faults.wrongPixel = pos.x() >= 0;
    faults.wrongPixelPos = pos;
    faults.wrongPixelValue = quint16(value);
    faults.frameSize = size;
    run.camera().setFaults(faults);
    tcSteps steps = useCaptureSteps(run);
    QSignalSpy validated(steps.validate, &tcTestStep::logResult);
    run.run();

    const QStringList images = run.savedImages();
    QCOMPARE(images.size(), 1);
    QCOMPARE(run.panel()->failureList(),
             QStringList{"ERR250-4 Captured frame does not match reference image: " + images.first()});
    QCOMPARE(validated.count(), 1);
    QCOMPARE(validated.at(0).at(0).value<teTestResult>(), eFail);
    const QString expected = "* Validating image\n* Frame did not match reference image\n* " + report + "\n----> Fail\n";
    QVERIFY2(run.statusText().contains(expected), qPrintable(run.statusText()));
    // The mismatch picture sits beside the frame: the frame's name without ".png", plus
    // "-diff.png".
    QCOMPARE(run.mismatchPictures(), QStringList{images.first().chopped(4) + "-diff.png"});
}

void tst_Capture::missingFile()
{
    CameraRun run;
    // The check runs alone, with no grab before it, so no frame file exists.
    auto* validate = new tcTestValidateImg(run.panel(), cReference, &tcTestFixtureControlWidget::imageFileName);
    run.useSteps({validate});
    QString fileName;
    // Takes the file name the panel gives at the moment the error is raised, to compare against
    // the failure text below.
    connect(validate, &tcTestStep::testError, this,
            [&fileName, &run](const QString&) { fileName = run.panel()->imageFileName(true); });
    QSignalSpy results(validate, &tcTestStep::logResult);
    run.run();

    QVERIFY(cImageName.match(fileName).hasMatch());
    QCOMPARE(run.panel()->failureList(), QStringList{"ERR250-3 Error loading captured frame: " + fileName});
    // This failure produces no logResult, even though the status shows Fail.
    QCOMPARE(results.count(), 0);
    QVERIFY(run.statusText().contains("* Validating image\n* Image file not found. Capture may have failed\n"
                                      "----> Fail\n"));
}

void tst_Capture::refusedCommand_data()
{
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QStringList>("failures");
    QTest::addColumn<bool>("saved");

    // The refusal text is only the start of the command sent, and it still refuses "GENI WRITE
    // AcquisitionMode 2".
    QTest::newRow("acquisition mode refused, frame still comes")
        << "GENI WRITE AcquisitionMode" << QStringList{"ERR0-6 Error executing command: GENI WRITE AcquisitionMode 2"}
        << true;
    QTest::newRow("stop refused after the frame")
        << "CAM STOP" << QStringList{"ERR0-6 Error executing command: CAM STOP"} << true;
    // Without CAM START the wait fails too (4000, from the 5000 ms timeout), no frame is saved,
    // and the check cannot load one.
    QTest::newRow("start refused: no frame")
        << "CAM START"
        << QStringList{"ERR0-6 Error executing command: CAM START", "ERR0-6 Error executing command: CAM WAIT 4000",
                       "ERR250-1 Error capturing USB 3 frame", "ERR250-3 Error loading captured frame: "}
        << false;
}

// A refused command fails the capture even when a frame arrives.
void tst_Capture::refusedCommand()
{
    QFETCH(QString, refused);
    QFETCH(QStringList, failures);
    QFETCH(bool, saved);

    CameraRun run;
    tcSimCamera::tcFaults faults;
    faults.refusedCommands << refused;
    run.camera().setFaults(faults);
    tcSteps steps = useCaptureSteps(run, cShortestTimeoutMs);
    QSignalSpy grabbed(steps.grab, &tcTestStep::logResult);
    run.run();

    QCOMPARE(grabbed.count(), 1);
    QCOMPARE(grabbed.at(0).at(0).value<teTestResult>(), eFail);
    QCOMPARE(run.savedImages().size(), saved ? 1 : 0);
    QStringList found = run.panel()->failureList();
    // The missing file's name carries the run's time stamp.
    if (!saved)
        found.last() = found.last().left(failures.last().size());
    // For the unsaved row, the last entry was first cut to the expected one's length, which stops
    // at ": ".
    QCOMPARE(found, failures);
}

void tst_Capture::noFrame()
{
    CameraRun run;
    tcSimCamera::tcFaults faults;
    faults.noFrame = true;
    run.camera().setFaults(faults);
    tcSteps steps = useCaptureSteps(run, cShortestTimeoutMs);
    QSignalSpy grabbed(steps.grab, &tcTestStep::logResult);
    QSignalSpy errors(steps.grab, &tcTestStep::testError);
    run.run();

    QCOMPARE(grabbed.count(), 1);
    QCOMPARE(grabbed.at(0).at(0).value<teTestResult>(), eFail);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QString("ERR250-1 Error capturing USB 3 frame"));
    // Only the first two failures are checked; the validate step's own failure follows them.
    QCOMPARE(run.panel()->failureList().mid(0, 2),
             (QStringList{"ERR0-6 Error executing command: CAM WAIT 4000", "ERR250-1 Error capturing USB 3 frame"}));
    QVERIFY(run.savedImages().isEmpty());
}

void tst_Capture::shortTimeoutRaised()
{
    CameraRun run;
    // Set before the step is made, because the timeout is already raised when the constructor
    // returns.
    QTest::ignoreMessage(QtWarningMsg, "Increased USB 3 frame timeout to 5 seconds");
    auto* grab = new tcTestGrabUsb3(run.panel(), 3000);
    QCOMPARE(grab->timeoutMs(), cShortestTimeoutMs);
    run.useSteps({grab});
    run.camera().open();
    run.run();
    QVERIFY2(run.statusText().contains("* Grabbing USB 3 frame with 5 second timeout\n" + commandLines(4000)),
             qPrintable(run.statusText()));
    // Index 3 is the fourth command sent, CAM WAIT, at 80 % of 5000.
    QCOMPARE(run.camera().receivedCommands().at(3), QString("CAM WAIT 4000"));
}

// 80 % of a time-out above 26,843,545 ms does not fit an int on the way.
void tst_Capture::longTimeoutCamWait()
{
    CameraRun run;
    // 30,000,000 * 80 is 2,400,000,000, which is past an int's 2,147,483,647; the test expects the
    // exact 24,000,000.
    run.useSteps({new tcTestGrabUsb3(run.panel(), 30000000)});
    run.camera().open();
    run.run();
    QCOMPARE(run.camera().receivedCommands().at(3), QString("CAM WAIT 24000000"));
}

// Regression: a frame that arrives between runs used to be written under a
// file name built from unchecked session fields.
void tst_Capture::framesOutsideRunNotSaved()
{
    CameraRun run;
    useCaptureSteps(run, cShortestTimeoutMs);
    // Called directly, outside any run, so the frame arrives while no step is listening.
    QVERIFY(run.camera().ProcessCommand("CAM START", {}));
    QVERIFY(run.camera().ProcessCommand("CAM WAIT 5000", {}));
    QVERIFY(run.savedImages().isEmpty());

    // Nor is it kept for the next run: that run still has to grab its own.
    tcSimCamera::tcFaults faults;
    // No frame and a failing host wait: only a frame kept from before could make this run's
    // capture pass.
    faults.noFrame = true;
    faults.refusedCommands << "CAM WAIT";
    run.camera().setFaults(faults);
    run.run();
    QVERIFY(run.panel()->failureList().contains("ERR250-1 Error capturing USB 3 frame"));
}

void tst_Capture::unconvertibleFrameKeepsNothing()
{
    CameraRun run;
    tcSimCamera::tcFaults faults;
    faults.noFrame = true;
    run.camera().setFaults(faults);
    useCaptureSteps(run, cShortestTimeoutMs);
    // A frame in a format the host cannot convert arrives while the step waits.
    tcCameraInterface* device = run.camera().cameraInterface();
    // Sent after the run has started, from the device's interface, as a real frame would come. The
    // timer is bound to device, so it is dropped if the device goes first.
    QTimer::singleShot(cOperatorDelayMs, device, [device] {
        emit device->NewFrame(tpImageBuffer::create(16, 16, 0x01100099u, QByteArray(512, '\0')));
    });
    run.run();
    QVERIFY(run.panel()->failureList().contains("ERR250-1 Error capturing USB 3 frame"));
    QVERIFY(run.savedImages().isEmpty());
}

void tst_Capture::secondFrameReplacesFirst()
{
    CameraRun run;
    tcSimCamera::tcFaults faults;
    // The first frame has a wrong pixel at (0, 0) and would fail the check.
    faults.wrongPixel = true;
    faults.wrongPixelPos = QPoint(0, 0);
    run.camera().setFaults(faults);
    useCaptureSteps(run);
    tcSimCamera* camera = &run.camera();
    bool sentSecond = false;
    // On the first delivery the camera at once sends a healthy second frame; the flag stops that
    // second delivery from sending a third.
    connect(camera, &tcSimCamera::frameDelivered, this, [camera, &sentSecond] {
        if (sentSecond)
            return;
        sentSecond = true;
        // Faults are cleared before makeFrame, so the second frame matches the reference.
        camera->setFaults({});
        emit camera->cameraInterface()->NewFrame(camera->makeFrame());
    });
    run.run();
    QVERIFY(sentSecond);
    // No failure means the check read the second frame, not the first.
    QCOMPARE(run.panel()->failureList(), QStringList{});
    QCOMPARE(run.savedImages().size(), 1);
}

void tst_Capture::cancelWhileWaitingThenRunAgain()
{
    CameraRun run;
    // No frame, and the host's own wait gives up at once, so the step itself
    // is waiting when the operator cancels.
    tcSimCamera::tcFaults faults;
    faults.noFrame = true;
    // Refusing CAM WAIT makes the host's own wait fail at once.
    faults.refusedCommands << "CAM WAIT";
    run.camera().setFaults(faults);
    tcSteps steps = useCaptureSteps(run, cLongTimeoutMs);
    QSignalSpy grabbed(steps.grab, &tcTestStep::logResult);
    auto* button = run.panel()->findChild<QPushButton*>("runCancelButton");
    // Cancel once the step waits for the frame.
    connect(steps.grab, &tcTestStep::log, button, [button](const QString&, const QString& msg) {
        if (msg == "Waiting for frame...")
            QTimer::singleShot(cOperatorDelayMs, button, &QPushButton::click);
    });
    run.answers().button(cConfirm, QMessageBox::Yes).cancelReason("Did not boot");
    run.run();
    QVERIFY(run.answers().allAnswered());
    QCOMPARE(grabbed.count(), 1);
    QCOMPARE(grabbed.at(0).at(0).value<teTestResult>(), eCancelled);
    // The failed CAM WAIT (80 % of 60000), then the cancel with its reason.
    QCOMPARE(run.panel()->failureList(),
             (QStringList{"ERR0-6 Error executing command: CAM WAIT 48000", "ERR0-3 Did not boot"}));

    // The next run starts clean and grabs a frame of its own.
    disconnect(steps.grab, &tcTestStep::log, button, nullptr);
    // The log watcher is disconnected, so this run is not cancelled, and with no faults the camera
    // sends a frame.
    run.camera().setFaults({});
    // Drops the first run's result, so the count and value below refer to the second run.
    grabbed.clear();
    run.run();
    QCOMPARE(grabbed.count(), 1);
    QCOMPARE(grabbed.at(0).at(0).value<teTestResult>(), ePass);
    QCOMPARE(run.panel()->failureList(), QStringList{});
}

// Regression: a frame that came after the capture, while the run still went
// on, was kept, and the next run's capture took it for its own.
void tst_Capture::lateFrameNotKeptForNextCapture()
{
    CameraRun run;
    tcSteps steps = useCaptureSteps(run);
    tcSimCamera* camera = &run.camera();
    // During the check, the camera sends one more frame, a wrong one.
    connect(steps.validate, &tcTestStep::log, this, [camera](const QString& name) {
        if (name.isEmpty())
            return;
        tcSimCamera::tcFaults faults;
        faults.wrongPixel = true;
        camera->setFaults(faults);
        emit camera->cameraInterface()->NewFrame(camera->makeFrame());
    });
    run.run();
    QCOMPARE(run.panel()->failureList(), QStringList{});
    // Nor does it replace the file the check read, the run's record.
    QCOMPARE(run.savedImages().size(), 1);
    // The saved file still equals the reference: the late frame did not overwrite it.
    QVERIFY(QImage(run.savedImages().first()) == QImage(cReference));

    // The next capture gets no frame of its own and must say so.
    disconnect(steps.validate, &tcTestStep::log, this, nullptr);
    tcSimCamera::tcFaults faults;
    faults.noFrame = true;
    // No frame and a failing host wait, so only a frame kept from the first run could pass.
    faults.refusedCommands << "CAM WAIT";
    camera->setFaults(faults);
    QSignalSpy grabbed(steps.grab, &tcTestStep::logResult);
    run.run();
    QCOMPARE(grabbed.count(), 1);
    QCOMPARE(grabbed.at(0).at(0).value<teTestResult>(), eFail);
    QVERIFY2(run.panel()->failureList().contains("ERR250-1 Error capturing USB 3 frame"),
             qPrintable(run.panel()->failureList().join("; ")));
}

void tst_Capture::mismatchPictureMarksThePixel()
{
    CameraRun run;
    tcSimCamera::tcFaults faults;
    faults.wrongPixel = true;
    faults.wrongPixelPos = QPoint(1000, 700);
    faults.wrongPixelValue = 0;
    run.camera().setFaults(faults);
    useCaptureSteps(run);
    // The summary counts one pixel, with a box that is that pixel alone.
    QTest::ignoreMessage(QtDebugMsg,
                         "Frame differs from the reference in 1 pixels, bounding box x 1000 to 1000, y 700 to 700");
    run.run();

    const QStringList images = run.savedImages();
    QCOMPARE(images.size(), 1);
    // The frame itself is as the camera sent it.
    QImage expectedFrame = *run.camera().makeFrame()->toQImage(0);
    QCOMPARE(QImage(images.first()), expectedFrame);
    const QStringList pictures = run.mismatchPictures();
    QCOMPARE(pictures, QStringList{images.first().chopped(4) + "-diff.png"});
    const QImage picture(pictures.first());
    // The picture has the frame's full size.
    QCOMPARE(picture.size(), QSize(2560, 2160));
    QCOMPARE(picture.pixel(1000, 700), qRgb(255, 0, 0));
    // The four neighbours and the two far corners show the reference's grey, not red.
    for (const QPoint& p : {QPoint(999, 700), QPoint(1001, 700), QPoint(1000, 699), QPoint(0, 0), QPoint(2559, 2159)})
        QCOMPARE(picture.pixel(p), referencePixel(p.x(), p.y()));
}

// The operator may cancel while the check still waits for the frame's save.
void tst_Capture::cancelWhileCheckWaitsForSave()
{
    CameraRun run;
    tcSteps steps = useCaptureSteps(run);
    QSignalSpy validated(steps.validate, &tcTestStep::logResult);
    tcFrameSaver* saver = run.panel()->frameSaver();
    // A save that cannot end before the cancel: it waits for the operator.
    QSemaphore operatorDone;
    connect(steps.validate, &tcTestStep::log, this, [&](const QString& name) {
        if (name.isEmpty())
            return;
        // Queues a save job that blocks its worker until operatorDone is released. That happens
        // only after run() returns, so the cancel must end the check while this save is still
        // pending.
        saver->save([&operatorDone] {
            operatorDone.acquire();
            return QImage();
        }, QString());
        // The cancel is clicked 200 ms after the job is queued, from the panel's event loop.
        QTimer::singleShot(cOperatorDelayMs, run.panel(), [&run] {
            run.panel()->findChild<QPushButton*>("runCancelButton")->click();
        });
    });
    run.answers().button(cConfirm, QMessageBox::Yes).cancelReason("Did not boot");
    run.run();
    // Frees the blocked job now that the run is over, so the saver can finish it.
    operatorDone.release();
    QVERIFY(run.answers().allAnswered());
    QCOMPARE(validated.count(), 1);
    QCOMPARE(validated.at(0).at(0).value<teTestResult>(), eCancelled);
    // Only the cancel counts as a failure; the pending save adds none.
    QCOMPARE(run.panel()->failureList(), QStringList{"ERR0-3 Did not boot"});
}

QTEST_MAIN(tst_Capture)
#include "tst_capture.moc"
