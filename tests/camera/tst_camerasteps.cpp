// Opening and closing the camera device as the operator does, and running
// one host command through the host's command runner.
#include "camerarun.h"
#include "steps/tctestcmd.h"
#include "steps/tctestconnectcam.h"
#include "steps/tctestdisconnectcam.h"
#include "tcpluginmanager.h"
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {
// The connect step gets this device name, and the open prompt below carries the same name in its
// text.
const QString cDevice = "USB 3 Interface Board Test Fixture";
// The answerer picks each reply by the box's exact text, so these prompts must match the steps'
// wording letter for letter.
const QString cOpenPrompt = "Please connect to USB 3 Interface Board Test Fixture. (File->Open Device)";
const QString cClosePrompt = "Please disconnect camera. (File->Close Device)";
const QString cConfirm = "Are you sure you want to cancel the test?";
// The simulated operator acts this long after pressing Ok, so the device changes only once the
// step is already waiting, not while its prompt is still up.
constexpr int cOperatorDelayMs = 150;

// Returns a new step that the caller owns: waitForDevice keeps it in a unique_ptr, and the other
// tests hand it to useSteps and so to the panel.
tcTestStep* makeCameraStep(bool connect, tcTestFixtureControlWidget* panel)
{
    if (connect)
        return new tcTestConnectCam(panel, cDevice);
    return new tcTestDisconnectCam(panel);
}
} // namespace

class tst_CameraSteps : public QObject
{
    Q_OBJECT
private slots:
    void waitForDevice_data();
    void waitForDevice();
    void cancelWhileWaiting_data();
    void cancelWhileWaiting();
    void cancelInPromptAfterDeviceOpened();
    void command_data();
    void command();
};

// Four rows cover both steps, with the device starting either in the wanted state or in the other
// one.
void tst_CameraSteps::waitForDevice_data()
{
    QTest::addColumn<bool>("connect");
    QTest::addColumn<bool>("openAtStart");
    QTest::newRow("connect, device already open") << true << true;
    QTest::newRow("connect, operator opens it") << true << false;
    QTest::newRow("disconnect, device already closed") << false << false;
    QTest::newRow("disconnect, operator closes it") << false << true;
}

// The prompt is shown in every case; the step ends when the host reports
// the device in the state asked for, and gives no verdict.
void tst_CameraSteps::waitForDevice()
{
    QFETCH(bool, connect);
    QFETCH(bool, openAtStart);
    CameraRun run;
    if (openAtStart)
        run.camera().open();
    std::unique_ptr<tcTestStep> step(makeCameraStep(connect, run.panel()));
    step->setName("Camera");
    // True only when the device starts in the other state (connect with a closed device, or
    // disconnect with an open one); in the two other rows the step must end with no device change
    // at all.
    const bool operatorActs = openAtStart != connect;
    tcSimCamera* camera = &run.camera();
    // The reply presses Ok first and only then schedules the open or close, so the step has to
    // keep watching the host rather than read the state once when the prompt closes.
    run.answers().custom(connect ? cOpenPrompt : cClosePrompt, [=](QWidget* box) {
        qobject_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
        if (operatorActs)
            QTimer::singleShot(cOperatorDelayMs, camera, connect ? &tcSimCamera::open : &tcSimCamera::close);
    });
    QSignalSpy results(step.get(), &tcTestStep::logResult);

    // runTest is called directly, outside a panel run, and returns eNone in every row.
    QCOMPARE(step->runTest(), eNone);
    QCOMPARE(run.panel()->currentCamera() != nullptr, connect);
    QVERIFY(run.answers().allAnswered());
    // No logResult at all: waiting for the device is not a check that passes or fails.
    QCOMPARE(results.count(), 0);
    const QString title = connect ? "Open Device" : "Close Device";
    // Exactly one box, which the answerer lists as its title and text joined by " | ".
    QCOMPARE(run.answers().seen(), QStringList{title + " | " + (connect ? cOpenPrompt : cClosePrompt)});
    // The step's name sits between two rules of "+" and 79 dashes, then comes the prompt with the
    // button pressed, then an arrow line with the state reached.
    const QString expected = "\n+" + QString(79, '-') + "\n| Camera\n+" + QString(79, '-') + "\n\n* "
                             + (connect ? cOpenPrompt : cClosePrompt) + " [Ok]\n* ----> "
                             + (connect ? "Connected" : "Disconnected") + "\n";
    QCOMPARE(run.statusText(), expected);
}

void tst_CameraSteps::cancelWhileWaiting_data()
{
    QTest::addColumn<bool>("connect");
    QTest::newRow("waiting for the device to open") << true;
    QTest::newRow("waiting for the device to close") << false;
}

// The operator presses Cancel on the panel while the step waits for a
// device that never changes.
void tst_CameraSteps::cancelWhileWaiting()
{
    QFETCH(bool, connect);
    CameraRun run;
    // Kept as a raw pointer, because useSteps hands it to the panel, which owns it from then on.
    tcTestStep* step = makeCameraStep(connect, run.panel());
    step->setName("Camera");
    run.useSteps({step});
    // For the disconnect row the device must be open, so the step waits for a close that never
    // comes.
    if (!connect)
        run.camera().open();
    QSignalSpy results(step, &tcTestStep::logResult);
    auto* button = run.panel()->findChild<QPushButton*>("runCancelButton");
    // Replies in order: Ok on the prompt plus a panel Cancel 150 ms later, then Yes on the
    // confirmation, then the cancel reason.
    run.answers()
        .custom(connect ? cOpenPrompt : cClosePrompt,
                [button](QWidget* box) {
                    qobject_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
                    QTimer::singleShot(cOperatorDelayMs, button, &QPushButton::click);
                })
        .button(cConfirm, QMessageBox::Yes)
        .cancelReason("Did not power on");

    run.run();
    QVERIFY2(run.answers().allAnswered(), qPrintable(run.answers().seen().join("; ")));
    QCOMPARE(results.count(), 1);
    // Exactly one verdict, eCancelled, from the step that was waiting.
    QCOMPARE(results.at(0).at(0).value<teTestResult>(), eCancelled);
    QCOMPARE(run.panel()->failureList(), QStringList{"ERR0-4 Did not power on"});
    // The wait was ended by the cancel, so neither arrow line is written.
    QVERIFY(!run.statusText().contains("----> Connected") && !run.statusText().contains("----> Disconnected"));
}

// A confirmed cancel in the prompt does not undo a wait that is already
// satisfied.
void tst_CameraSteps::cancelInPromptAfterDeviceOpened()
{
    CameraRun run;
    tcTestStep* step = makeCameraStep(true, run.panel());
    run.useSteps({step});
    // Opened before the run, so the connect step's wait is already satisfied when its prompt is
    // cancelled.
    run.camera().open();
    QSignalSpy results(step, &tcTestStep::logResult);
    // "Custom..." is picked as the reason, and the text given with it becomes the failure's
    // message.
    run.answers()
        .button(cOpenPrompt, QMessageBox::Cancel)
        .button(cConfirm, QMessageBox::Yes)
        .cancelReason("Custom...", "Operator left");
    run.run();
    QVERIFY(run.answers().allAnswered());
    // Only the inner prompt's own result: the camera step itself passed through.
    QCOMPARE(results.count(), 0);
    QVERIFY(run.statusText().contains("* ----> Connected\n"));
    // The code differs from cancelWhileWaiting, where the cancel came from the panel's button
    // during the wait.
    QCOMPARE(run.panel()->failureList(), QStringList{"ERR0-2 Operator left"});
}

void tst_CameraSteps::command_data()
{
    QTest::addColumn<bool>("runner");
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("refuse");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("error");

    // Columns: whether a runner is registered, whether the device is open, a command the camera
    // refuses, the command sent, the expected result and the expected failure text.
    QTest::newRow("done") << true << true << QString() << "GENI WRITE AcquisitionMode 2" << int(ePass) << QString();
    QTest::newRow("no command runner") << false << true << QString() << "CAM START" << int(eFail)
                                       << "ERR0-5 Error getting command handler";
    QTest::newRow("refused") << true << true << "CAM START" << "CAM START" << int(eFail)
                             << "ERR0-6 Error executing command: CAM START";
    // The runner is there but no device is open; the command fails with the same code as a
    // refusal.
    QTest::newRow("no device open") << true << false << QString() << "CAM STOP" << int(eFail)
                                    << "ERR0-6 Error executing command: CAM STOP";
    QTest::newRow("unknown command") << true << true << QString() << "CAM FLY" << int(eFail)
                                     << "ERR0-6 Error executing command: CAM FLY";
}

void tst_CameraSteps::command()
{
    QFETCH(bool, runner);
    QFETCH(bool, open);
    QFETCH(QString, refuse);
    QFETCH(QString, command);
    QFETCH(int, result);
    QFETCH(QString, error);

    CameraRun run;
    // Clears the runner that CameraRun registered with the host, so the camera receives no command
    // at all.
    if (!runner)
        tcPluginManager::getInstance()->setCmdRunner(nullptr);
    if (open)
        run.camera().open();
    tcSimCamera::tcFaults faults;
    // An empty refuse column leaves the fault list empty, so only the "refused" row adds a
    // refusal.
    if (!refuse.isEmpty())
        faults.refusedCommands << refuse;
    run.camera().setFaults(faults);

    tcTestCmd step(run.panel(), command);
    QSignalSpy errors(&step, &tcTestStep::testError);
    QCOMPARE(int(step.runTest()), result);
    // The whole command line is one text; no separate arguments.
    QCOMPARE(run.camera().receivedCommands(), runner ? QStringList{command} : QStringList{});
    QCOMPARE(run.panel()->failureList(), error.isEmpty() ? QStringList{} : QStringList{error});
    QCOMPARE(errors.count(), error.isEmpty() ? 0 : 1);
    // Every failing row expects false as the error signal's second argument.
    if (!error.isEmpty())
        QCOMPARE(errors.at(0).at(1).toBool(), false);
    // No name is set here, so no header block is expected and the status starts at the command
    // line.
    QCOMPARE(run.statusText(), "* Executing command: '" + command + "'\n" + (result == ePass ? "----> Pass\n"
                                                                                           : "----> Fail\n"));
}

QTEST_MAIN(tst_CameraSteps)
#include "tst_camerasteps.moc"
