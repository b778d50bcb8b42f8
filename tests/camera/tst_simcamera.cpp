// The viewer's simulated camera: its frames, its commands, its faults, and
// File > Open Device / Close Device in the viewer window.
#include "tcgentlplugin.h"
#include "tcpluginmanager.h"
#include "tccameraview.h"
#include "tcsimcamera.h"
#include "tcviewerwindow.h"
#include <QAction>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>

namespace {
// The simulated sensor's default frame size, which frameFollowsTheRamp checks against a fresh
// camera.
constexpr int cWidth = 2560;
constexpr int cHeight = 2160;

// The sensor's picture, from its rule.
quint16 expectedRaw(int x, int y)
{
    // The sum x + y reaches at most 2559 + 2159 = 4718 here, giving 4718 * 65536 / 4720 = 65508,
    // so the quint16 never wraps.
    return quint16((qint64(x) + y) * 65536 / 4720);
}

// Reads one 16-bit pixel in native byte order at byte offset (y * width + x) * 2, so it only makes
// sense for Mono16 frames; memcpy avoids an unaligned quint16 read, and taking the width from the
// frame lets it read the fault-sized frames too.
quint16 rawAt(const tpImageBuffer& frame, int x, int y)
{
    quint16 v;
    std::memcpy(&v, frame->data().constData() + (qint64(y) * frame->width() + x) * 2, 2);
    return v;
}

// Only the result of CAM START is returned; an open that fails shows up as CAM START being
// refused, as the "no device open" row of commands expects.
bool openAndStart(tcSimCamera& camera)
{
    camera.open();
    return camera.ProcessCommand("CAM START", {});
}
} // namespace

// QtTest runs each private slot as a test, and each *_data slot supplies the rows for the slot of
// the same name without the suffix; every test builds its own camera or window, so faults and
// acquisition state never carry over.
class tst_SimCamera : public QObject
{
    Q_OBJECT
private slots:
    void frameFollowsTheRamp();
    void frameConvertsToReference();
    void commands_data();
    void commands();
    void camWaitReceivesFrame();
    void camWaitFailsWithoutFrame();
    void refusedCommand();
    void mono8Frame();
    void wrongPixelAndSize();
    void environment_data();
    void environment();
    void viewerOpensAndClosesDevice();
    void viewerShowsFrames();
};

void tst_SimCamera::frameFollowsTheRamp()
{
    tcSimCamera camera;
    const tpImageBuffer frame = camera.makeFrame();
    QCOMPARE(frame->width(), cWidth);
    QCOMPARE(frame->height(), cHeight);
    QCOMPARE(frame->pixelFormat(), tcImageBuffer::cMono16);
    QCOMPARE(frame->data().size(), cWidth * cHeight * 2);
    // All 2560 x 2160 pixels are compared, and the first mismatch ends the test with its position
    // and value.
    for (int y = 0; y < cHeight; ++y) {
        for (int x = 0; x < cWidth; ++x) {
            if (rawAt(frame, x, y) != expectedRaw(x, y))
                QFAIL(qPrintable(QString("raw pixel (%1, %2) is %3").arg(x).arg(y).arg(rawAt(frame, x, y))));
        }
    }
    // Frames share the one buffer instead of building it again.
    QCOMPARE(camera.makeFrame()->data().constData(), frame->data().constData());
}

// After the host's conversion and a PNG round trip a healthy frame is the
// reference picture: grey (v + 127) / 256, capped at 255.
void tst_SimCamera::frameConvertsToReference()
{
    tcSimCamera camera;
    const QSharedPointer<QImage> image = camera.makeFrame()->toQImage(0);
    QVERIFY(image);
    QCOMPARE(image->format(), QImage::Format_Grayscale8);
    for (int y = 0; y < cHeight; ++y) {
        const uchar* line = image->constScanLine(y);
        for (int x = 0; x < cWidth; ++x) {
            // The cap matters at the bottom right: the largest raw value 65508 gives (65508 + 127)
            // / 256 = 256, which must show as 255.
            const int expected = qMin(255, (expectedRaw(x, y) + 127) / 256);
            if (line[x] != expected)
                QFAIL(qPrintable(QString("grey pixel (%1, %2) is %3, not %4").arg(x).arg(y).arg(line[x]).arg(expected)));
        }
    }
    // The first steps of the ramp and its top.
    QCOMPARE(int(image->constScanLine(0)[9]), 0);
    // Worked: x = 9 has raw 124 and grey (124 + 127) / 256 = 0, x = 10 has raw 138 and grey 1, and
    // x = 28 has raw 388 and grey 2, while x = 27 still gives 1.
    QCOMPARE(int(image->constScanLine(0)[10]), 1);
    QCOMPARE(int(image->constScanLine(0)[28]), 2);
    // On the last row the column is the ramp sum minus 2159: sum 4692 has raw 65147 and grey 254,
    // sum 4693 has raw 65161 and grey 255, so column 2533 is the first full-white pixel there.
    QCOMPARE(int(image->constScanLine(cHeight - 1)[4692 - (cHeight - 1)]), 254);
    QCOMPARE(int(image->constScanLine(cHeight - 1)[4693 - (cHeight - 1)]), 255);

    // QTemporaryDir removes the directory and the saved file when it goes out of scope.
    QTemporaryDir dir;
    const QString file = dir.filePath("frame.png");
    // PNG is lossless, so the reloaded image must equal the converted one pixel for pixel and keep
    // the 8-bit grey format.
    QVERIFY(image->save(file, "PNG", 0));
    QImage loaded(file);
    QCOMPARE(loaded.format(), QImage::Format_Grayscale8);
    QVERIFY(loaded == *image);
}

// Each row gives whether the camera is opened first, the command text, and the result
// ProcessCommand must return.
void tst_SimCamera::commands_data()
{
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("done");

    QTest::newRow("no device open") << false << "CAM START" << false;
    QTest::newRow("no device open, write") << false << "GENI WRITE AcquisitionMode 2" << false;
    QTest::newRow("acquisition mode") << true << "GENI WRITE AcquisitionMode 2" << true;
    // The two PixelFormat values accepted are the ones these rows name mono16 and mono8;
    // mono8Frame shows the second switches frames to one byte per pixel.
    QTest::newRow("mono16") << true << "GENI WRITE PixelFormat 17825799" << true;
    QTest::newRow("mono8") << true << "GENI WRITE PixelFormat 17301505" << true;
    // A number right next to an accepted one is still refused, so only the listed values pass.
    QTest::newRow("unknown pixel format") << true << "GENI WRITE PixelFormat 17301506" << false;
    QTest::newRow("value not a number") << true << "GENI WRITE AcquisitionMode two" << false;
    QTest::newRow("unknown feature") << true << "GENI WRITE Gain 3" << false;
    QTest::newRow("write without value") << true << "GENI WRITE PixelFormat" << false;
    QTest::newRow("start") << true << "CAM START" << true;
    QTest::newRow("stop") << true << "CAM STOP" << true;
    QTest::newRow("wait while not acquiring") << true << "CAM WAIT 100" << false;
    QTest::newRow("wait without time") << true << "CAM WAIT" << false;
    QTest::newRow("unknown command") << true << "CAM FLY" << false;
    // Matching is case-sensitive: the lower-case form of an accepted command fails.
    QTest::newRow("lower case") << true << "cam start" << false;
    QTest::newRow("empty") << true << "" << false;
}

void tst_SimCamera::commands()
{
    QFETCH(bool, open);
    QFETCH(QString, command);
    QFETCH(bool, done);
    tcSimCamera camera;
    if (open)
        camera.open();
    QCOMPARE(camera.ProcessCommand(command, {}), done);
    // Every command is recorded as received, including refused, unknown and empty ones, and also
    // when no device is open.
    QCOMPARE(camera.receivedCommands(), QStringList{command});
}

void tst_SimCamera::camWaitReceivesFrame()
{
    tcSimCamera camera;
    QVERIFY(openAndStart(camera));
    // The spy is attached after START, so only frames delivered by the waits are counted.
    QSignalSpy frames(camera.cameraInterface(), &tcCameraInterface::NewFrame);
    // One WAIT during acquisition yields exactly one NewFrame emission.
    QVERIFY(camera.ProcessCommand("CAM WAIT 10000", {}));
    QCOMPARE(frames.count(), 1);
    // A second wait in the same acquisition is satisfied by that frame.
    QVERIFY(camera.ProcessCommand("CAM WAIT 10", {}));
    // STOP ends acquiring and emits no further frame.
    QVERIFY(camera.ProcessCommand("CAM STOP", {}));
    QVERIFY(!camera.isAcquiring());
    QCOMPARE(frames.count(), 1);
}

void tst_SimCamera::camWaitFailsWithoutFrame()
{
    tcSimCamera camera;
    tcSimCamera::tcFaults faults;
    // With noFrame set, START still succeeds, but WAIT fails and no NewFrame is ever emitted.
    faults.noFrame = true;
    camera.setFaults(faults);
    QVERIFY(openAndStart(camera));
    QSignalSpy frames(camera.cameraInterface(), &tcCameraInterface::NewFrame);
    QVERIFY(!camera.ProcessCommand("CAM WAIT 200", {}));
    QCOMPARE(frames.count(), 0);
}

void tst_SimCamera::refusedCommand()
{
    tcSimCamera camera;
    tcSimCamera::tcFaults faults;
    // The refused entry names the command without its value, yet refuses the full command that
    // carries one; other commands still succeed.
    faults.refusedCommands = QStringList{"GENI WRITE PixelFormat"};
    camera.setFaults(faults);
    camera.open();
    QVERIFY(!camera.ProcessCommand("GENI WRITE PixelFormat 17825799", {}));
    QVERIFY(camera.ProcessCommand("GENI WRITE AcquisitionMode 2", {}));
    QVERIFY(camera.ProcessCommand("CAM START", {}));
}

void tst_SimCamera::mono8Frame()
{
    tcSimCamera camera;
    camera.open();
    // Switching the pixel format only needs an open device; no acquisition is started before
    // makeFrame.
    QVERIFY(camera.ProcessCommand("GENI WRITE PixelFormat 17301505", {}));
    const tpImageBuffer frame = camera.makeFrame();
    QCOMPARE(frame->pixelFormat(), tcImageBuffer::cMono8);
    QCOMPARE(frame->data().size(), cWidth * cHeight);
    // Each Mono8 pixel is the ramp's high byte, truncated rather than rounded: (300, 200) has raw
    // 6942 and so 27, and the last pixel has raw 65508 and so 255.
    for (const QPoint p : {QPoint(0, 0), QPoint(10, 0), QPoint(300, 200), QPoint(cWidth - 1, cHeight - 1)})
        QCOMPARE(int(uchar(frame->data().at(p.y() * cWidth + p.x()))), expectedRaw(p.x(), p.y()) >> 8);
}

void tst_SimCamera::wrongPixelAndSize()
{
    tcSimCamera camera;
    tcSimCamera::tcFaults faults;
    faults.wrongPixel = true;
    // wrongPixelValue is left at its default, which the frame shows as 0xffff.
    faults.wrongPixelPos = QPoint(3, 0);
    camera.setFaults(faults);
    tpImageBuffer frame = camera.makeFrame();
    QCOMPARE(rawAt(frame, 3, 0), quint16(0xffff));
    // The neighbour keeps its ramp value, so only the one pixel is overwritten.
    QCOMPARE(rawAt(frame, 2, 0), expectedRaw(2, 0));
    // The shared healthy picture is not touched.
    QCOMPARE(rawAt(tcSimCamera().makeFrame(), 3, 0), expectedRaw(3, 0));

    // Assigning {} clears every fault, wrongPixel included, before the size fault is set alone.
    faults = {};
    faults.frameSize = QSize(64, 32);
    camera.setFaults(faults);
    frame = camera.makeFrame();
    QCOMPARE(frame->width(), 64);
    QCOMPARE(frame->height(), 32);
    // The small frame keeps the same ramp rule, now indexed with width 64, and still converts to
    // an image.
    QCOMPARE(rawAt(frame, 63, 31), expectedRaw(63, 31));
    QVERIFY(frame->toQImage(0));
}

void tst_SimCamera::environment_data()
{
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<QString>("faults"); // noFrame|pixel|refused|size
    // The number of entries configureFromEnvironment must report as problems for the row.
    QTest::addColumn<int>("problems");

    QTest::newRow("none") << QStringList{} << "0|-|-|-" << 0;
    QTest::newRow("no frame") << QStringList{"FIXTURE_SIM_CAMERA_NO_FRAME=1"} << "1|-|-|-" << 0;
    QTest::newRow("no frame off") << QStringList{"FIXTURE_SIM_CAMERA_NO_FRAME=0"} << "0|-|-|-" << 0;
    // Without a third number the wrong pixel gets the value 65535.
    QTest::newRow("wrong pixel") << QStringList{"FIXTURE_SIM_CAMERA_WRONG_PIXEL=3,0"} << "0|3,0,65535|-|-" << 0;
    QTest::newRow("wrong pixel value") << QStringList{"FIXTURE_SIM_CAMERA_WRONG_PIXEL=15,15,0"} << "0|15,15,0|-|-"
                                       << 0;
    // A malformed or out-of-range setting is reported as one problem and leaves that fault off;
    // 65536 no longer fits 16 bits.
    QTest::newRow("bad pixel") << QStringList{"FIXTURE_SIM_CAMERA_WRONG_PIXEL=3;0"} << "0|-|-|-" << 1;
    QTest::newRow("pixel value too big") << QStringList{"FIXTURE_SIM_CAMERA_WRONG_PIXEL=3,0,65536"} << "0|-|-|-"
                                         << 1;
    // The list is split at ';', each entry trimmed and its inner double space reduced to one, as
    // the expected "GENI WRITE PixelFormat" shows.
    QTest::newRow("refused") << QStringList{"FIXTURE_SIM_CAMERA_REFUSE=CAM START; GENI  WRITE PixelFormat"}
                             << "0|-|CAM START,GENI WRITE PixelFormat|-" << 0;
    QTest::newRow("size") << QStringList{"FIXTURE_SIM_CAMERA_FRAME_SIZE=640x480"} << "0|-|-|640x480" << 0;
    QTest::newRow("bad size") << QStringList{"FIXTURE_SIM_CAMERA_FRAME_SIZE=640*480"} << "0|-|-|-" << 1;
    // A size is refused when the separator is not 'x', when a side is too large as with 99999, or
    // when a side is zero.
    QTest::newRow("size too big") << QStringList{"FIXTURE_SIM_CAMERA_FRAME_SIZE=99999x2"} << "0|-|-|-" << 1;
    QTest::newRow("empty size") << QStringList{"FIXTURE_SIM_CAMERA_FRAME_SIZE=0x480"} << "0|-|-|-" << 1;
}

void tst_SimCamera::environment()
{
    QFETCH(QStringList, variables);
    QFETCH(QString, faults);
    QFETCH(int, problems);
    // A fresh QProcessEnvironment starts empty, so the real process environment cannot leak into a
    // row.
    QProcessEnvironment env;
    for (const QString& v : variables)
        env.insert(v.section('=', 0, 0), v.section('=', 1));
    tcSimCamera camera;
    QCOMPARE(camera.configureFromEnvironment(env).size(), problems);
    const tcSimCamera::tcFaults f = camera.faults();
    // The faults are rendered in the data column's "noFrame|pixel|refused|size" form with "-" for
    // a fault that is off; a default QSize is invalid and so shows as "-".
    const QString pixel = f.wrongPixel ? QString("%1,%2,%3").arg(f.wrongPixelPos.x()).arg(f.wrongPixelPos.y())
                                             .arg(f.wrongPixelValue)
                                       : "-";
    const QString refused = f.refusedCommands.isEmpty() ? "-" : f.refusedCommands.join(',');
    const QString size = f.frameSize.isValid() ? QString("%1x%2").arg(f.frameSize.width()).arg(f.frameSize.height())
                                               : "-";
    QCOMPARE(QString("%1|%2|%3|%4").arg(int(f.noFrame)).arg(pixel, refused, size), faults);
}

// The real window with the real plug-in module: the device's interface
// reaches every plug-in and is withdrawn again.
void tst_SimCamera::viewerOpensAndClosesDevice()
{
    // The window is created on the heap so that deleting it can be checked to clear the plug-in
    // manager's command runner.
    auto* window = new tcViewerWindow;
    QStringList errors;
    // Exactly one plug-in must load from the directory named by FIXTURE_PLUGIN_DIR; errors
    // collects any load failures.
    QCOMPARE(window->loadPlugins(qEnvironmentVariable("FIXTURE_PLUGIN_DIR"), &errors), 1);
    tcGenTLPlugin* plugin = window->plugins().front().plugin;
    tcSimCamera* camera = window->simCamera();
    QVERIFY(camera);
    // The simulated camera is already the command runner once the plug-ins are loaded, before any
    // device is opened.
    QCOMPARE(tcPluginManager::getInstance()->getCmdRunner(), static_cast<tcCmdRunner*>(camera));

    window->openDeviceAction()->trigger();
    QVERIFY(camera->isOpen());
    QCOMPARE(camera->cameraInterface()->deviceName(), QString("USB 3 Interface Board Test Fixture"));
    QCOMPARE(plugin->camera(), camera->cameraInterface());
    // A second Open keeps the device open, and the plug-in keeps the same interface.
    window->openDeviceAction()->trigger(); // already open: the same device
    QCOMPARE(plugin->camera(), camera->cameraInterface());

    // Close withdraws the interface from the plug-in again.
    window->closeDeviceAction()->trigger();
    QVERIFY(!camera->isOpen());
    QCOMPARE(plugin->camera(), nullptr);

    // The device is reopened before delete so that tearing down with an open device is also shown
    // to clear the command runner.
    window->openDeviceAction()->trigger();
    delete window;
    QCOMPARE(tcPluginManager::getInstance()->getCmdRunner(), nullptr);
}

void tst_SimCamera::viewerShowsFrames()
{
    // The window must be shown and exposed so that grab renders the view as it appears on screen.
    tcViewerWindow window;
    window.resize(1500, 900);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    tcCameraView* view = window.cameraView();
    QVERIFY(view);
    QCOMPARE(window.centralWidget(), view);
    // No frame is shown before a device has been opened.
    QVERIFY(view->currentFrame().isNull());

    tcSimCamera* camera = window.simCamera();
    window.openDeviceAction()->trigger();
    QVERIFY(camera->ProcessCommand("CAM START", {}));
    QVERIFY(camera->ProcessCommand("CAM WAIT 5000", {}));
    QCOMPARE(view->framesShown(), 1);
    // The view must show exactly the converted frame, compared against a fresh conversion of
    // makeFrame.
    QCOMPARE(view->currentFrame(), *camera->makeFrame()->toQImage(0));

    // A newer frame replaces the shown one.
    tcSimCamera::tcFaults faults;
    faults.wrongPixel = true;
    camera->setFaults(faults);
    // START is issued again without a STOP, and the following WAIT must still deliver a new frame
    // to the view.
    QVERIFY(camera->ProcessCommand("CAM START", {}));
    QVERIFY(camera->ProcessCommand("CAM WAIT 5000", {}));
    QCOMPARE(view->framesShown(), 2);
    // The reference is taken after setFaults, so the comparison checks that the view took the
    // newer, faulted frame.
    const QImage latest = *camera->makeFrame()->toQImage(0);
    QCOMPARE(view->currentFrame(), latest);

    // Scaled to fit, proportions kept, centred: the 2560 x 2160 frame in a
    // wider area leaves bands left and right, and shows the ramp between.
    view->resize(800, 400);
    const QImage shown = view->grab().toImage();
    // Fitting 2560 x 2160 into 800 x 400 is limited by height: 400 * 2560 / 2160 = 474 pixels
    // wide, leaving (800 - 474) / 2 = 163 pixels of band on each side.
    const int frameWidth = 400 * 2560 / 2160;
    const int left = (800 - frameWidth) / 2;
    // Columns 2 and 797 both fall inside the bands and must share one colour, while column 168
    // lies just inside the frame.
    const QRgb band = shown.pixel(2, 200);
    QCOMPARE(shown.pixel(797, 200), band);
    QVERIFY(shown.pixel(left + 5, 5) != band);
    // The ramp is dark at the top left and bright at the bottom right.
    QVERIFY(qGray(shown.pixel(left + 5, 5)) < 20);
    QVERIFY(qGray(shown.pixel(left + frameWidth - 5, 395)) > 230);

    // After the camera is closed, the last frame stays.
    window.closeDeviceAction()->trigger();
    QCOMPARE(view->currentFrame(), latest);
    // The grab after closing must match the earlier one pixel for pixel.
    QCOMPARE(view->grab().toImage(), shown);
}

// QTEST_MAIN supplies main(), creating the application object that the widget tests need.
QTEST_MAIN(tst_SimCamera)
#include "tst_simcamera.moc"
