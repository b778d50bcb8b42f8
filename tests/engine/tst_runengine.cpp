// The run engine on short step lists: verdicts, progress, cancel, the
// shutdown of a booted board, a port that will not open, a log folder that
// cannot be made, and the frames handed to the steps.
#include "engineharness.h"
#include "tcsettings.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSerialPort>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

namespace {
// Rule line of a plus sign and 79 dashes, 80 characters in all, that the status text puts above
// and below each summary or shutdown header.
const QString cRule = "+" + QString(79, '-');
const QString cConfirm = "Are you sure you want to cancel the test?";
const QString cRedBar = "::chunk {background-color: red}";

// Builds the tail a finished run's status text must end with, e.g. failed=true gives a newline,
// the rule, "| Test Set Summary: Failed", a newline and the rule again.
QString summaryBlock(bool failed)
{
    return "\n" + cRule + "\n| Test Set Summary: " + (failed ? "Failed\n" : "Succeeded\n") + cRule;
}

// Lists each failure on its own line, indented four spaces; an empty list would still give the
// heading, so callers append this block only when failures exist.
QString failureBlock(const QStringList& failures)
{
    QString text = "\n\nFailures Detected:\n";
    for (const QString& failure : failures)
        text += "    " + failure + "\n";
    return text;
}

// Column `index` (0-based) of a plain CSV record.
QString column(const QString& record, int index)
{
    // QStringList::value returns an empty string past the end, so a missing record or a short one
    // compares as empty instead of crashing; quoted commas are not handled.
    return record.split(',').value(index);
}
} // namespace

// Each private slot is one test; a slot ending in _data fills the table that QTest feeds, row by
// row, to the slot of the same name.
class tst_RunEngine : public QObject
{
    Q_OBJECT

private slots:
    void outcomes_data();
    void outcomes();
    void progressAfterEachStep();
    void cancelBeforeBoot_data();
    void cancelBeforeBoot();
    void cancelAnsweredNoContinues();
    void cancelAfterBootShutsBoardDown();
    void unresponsiveBoardIsReported();
    void portThatWillNotOpen_data();
    void portThatWillNotOpen();
    void logFolderThatCannotBeMade();
    void firstRunOfANewStation();
    void fatalErrorOutsideRunKeepsPanelUsable();
    void runInsideRunIsRefused();
    void framesFollowTheCamera();
    void cameraOfUnknownPartIsIgnoredAndNeverDangles();
};

void tst_RunEngine::outcomes_data()
{
    // Each step: "pass", "none", "fail", "error:<text>" (fails, not fatal),
    // "fatal:<text>" (fails, fatal).
    QTest::addColumn<QStringList>("steps");
    // Expected run count of each step, in step order; a 0 marks a step skipped after a fatal
    // error.
    QTest::addColumn<QVector<int>>("runs");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<QStringList>("failures");

    // A step reporting eNone counts as no failure, so this row succeeds.
    QTest::newRow("all pass") << QStringList{"pass", "none", "pass"} << QVector<int>{1, 1, 1} << false
                              << QStringList();
    // An empty step list is judged a failed set, with no failure lines to report.
    QTest::newRow("no steps at all") << QStringList() << QVector<int>() << true << QStringList();
    // A plain fail marks the set failed but adds nothing to the failure list, and later steps
    // still run.
    QTest::newRow("fail without error") << QStringList{"pass", "fail", "pass"} << QVector<int>{1, 1, 1} << true
                                        << QStringList();
    QTest::newRow("non-fatal error goes on")
        << QStringList{"error:ERR230-1 Power override not grounded", "pass"} << QVector<int>{1, 1} << true
        << QStringList{"ERR230-1 Power override not grounded"};
    // The fatal error stops the run, so the third step's expected count is 0.
    QTest::newRow("fatal error stops")
        << QStringList{"pass", "fatal:ERR0-1 Timed out waiting for Linux to boot (regex: login:)", "pass"}
        << QVector<int>{1, 1, 0} << true
        << QStringList{"ERR0-1 Timed out waiting for Linux to boot (regex: login:)"};
    QTest::newRow("fatal error in the last step") << QStringList{"pass", "fatal:ERR9-9 last"}
                                                  << QVector<int>{1, 1} << true << QStringList{"ERR9-9 last"};
    // Leading and trailing blanks, tabs and newlines are stripped from each error, and the list
    // keeps the order the steps ran in.
    QTest::newRow("errors trimmed, in order")
        << QStringList{"error:  ERR1-1 first \n", "error:\tERR1-2 second"} << QVector<int>{1, 1} << true
        << QStringList{"ERR1-1 first", "ERR1-2 second"};
}

void tst_RunEngine::outcomes()
{
    QFETCH(QStringList, steps);
    QFETCH(QVector<int>, runs);
    QFETCH(bool, failed);
    QFETCH(QStringList, failures);

    EngineHarness h;
    QVector<tcScriptedStep*> scripted;
    for (const QString& entry : steps) {
        // section(':', 1) keeps everything after the first colon, so colons inside the text
        // survive: "fatal:ERR0-1 ... (regex: login:)" gives kind "fatal" and the whole message.
        const QString kind = entry.section(':', 0, 0);
        const QString text = entry.section(':', 1);
        // "error" and "fatal" match neither "pass" nor "none", so both become failing steps before
        // the error is attached.
        tcScriptedStep* step = h.scripted(kind == "pass" ? ePass : kind == "none" ? eNone : eFail);
        if (kind == "error" || kind == "fatal")
            step->withError(text, kind == "fatal");
        scripted << step;
    }
    h.useSteps({scripted.begin(), scripted.end()});
    // The checks below read the results straight after this call, so the run has finished by the
    // time clickRun returns.
    h.clickRun();

    for (int i = 0; i < scripted.size(); ++i)
        QCOMPARE(scripted[i]->runs(), runs[i]);
    QCOMPARE(h.panel()->failureList(), failures);

    // For the row "fatal error in the last step" this is summaryBlock(true) followed by
    // failureBlock({"ERR9-9 last"}).
    const QString expectedEnd = summaryBlock(failed) + (failures.isEmpty() ? QString() : failureBlock(failures));
    QVERIFY2(h.statusText().endsWith(expectedEnd), qPrintable(h.statusText()));
    QCOMPARE(h.statusColour(failed ? "Failed" : "Succeeded"), QColor(failed ? Qt::red : Qt::darkGreen));
    QCOMPARE(h.progress()->value(), 100);
    // The red chunk style depends on the failure list, not the verdict: "fail without error" and
    // "no steps at all" fail yet keep the default bar style.
    QCOMPARE(h.progress()->styleSheet(), failures.isEmpty() ? QString() : cRedBar);
    // Column 6 of the first summary record holds the pass flag, "True" or "False".
    QCOMPARE(column(h.summaryLines().value(0), 6), failed ? QString("False") : QString("True"));

    // Back to idle, ready for the next device.
    QCOMPARE(h.button()->text(), QString("Run Tests"));
    QVERIFY(h.button()->isEnabled());
    QVERIFY(!h.panel()->isRunning());
    QVERIFY(!h.panel()->isStopping());
    // A finished run resets the serial number to 0 for the next device.
    QCOMPARE(h.serialSpin()->value(), 0);
    QCOMPARE(h.portLabel()->text(), QString("Not connected"));
    for (const char* name : {"workOrderLineEdit", "logPathLineEdit"})
        QVERIFY2(h.lineEdit(name)->isEnabled(), name);
    for (const char* name : {"browsePushButton", "serialRescanButton"})
        QVERIFY2(h.panel()->findChild<QPushButton*>(name)->isEnabled(), name);
    QVERIFY(h.panel()->findChild<QComboBox*>("serialPortComboBox")->isEnabled());
    QVERIFY(h.panel()->findChild<QCheckBox*>("debugModeCheckBox")->isEnabled());
    // No dialog appeared that the test had not scripted an answer for.
    QVERIFY(h.answers().unexpected().isEmpty());
}

void tst_RunEngine::progressAfterEachStep()
{
    EngineHarness h;
    QVector<int> seen;
    QString buttonDuringRun;
    QString portDuringRun;
    // Starts true and is ANDed at every step, so one step that sees an enabled field leaves it
    // false.
    bool lockedDuringRun = true;
    // The bar takes its new value without an immediate repaint, but must be
    // left to repaint with the window.
    bool barRepaints = true;
    // Runs inside each step's action, so it samples the panel while the run is in progress.
    auto record = [&] {
        seen << h.progress()->value();
        barRepaints = barRepaints && h.progress()->updatesEnabled();
        lockedDuringRun = lockedDuringRun && !h.lineEdit("workOrderLineEdit")->isEnabled()
                          && !h.lineEdit("logPathLineEdit")->isEnabled()
                          && !h.panel()->findChild<QCheckBox*>("debugModeCheckBox")->isEnabled();
        // Overwritten at each step, so the last step's view is the one checked.
        buttonDuringRun = h.button()->text() + (h.button()->isEnabled() ? " enabled" : " disabled");
        portDuringRun = h.portLabel()->text();
    };
    h.useSteps({h.scripted(ePass)->withAction(record), h.scripted(eNone)->withAction(record),
                h.scripted(eFail)->withAction(record)});
    // Presetting 42 shows the run resets the bar: the first step must see 0, not 42.
    h.progress()->setValue(42);
    // After a step the new value must not paint at once (the window's
    // pending paints, the status pane's among them, would go with it).
    bool paintedAtOnce = false;
    // Resets to 0 are skipped by the value > 0 test; the panel is the context object, so the
    // connection goes with it.
    QObject::connect(h.progress(), &QProgressBar::valueChanged, h.panel(), [&](int value) {
        if (value > 0)
            paintedAtOnce = paintedAtOnce || h.progress()->updatesEnabled();
    });
    h.clickRun();

    // Each step sees the share of steps already done, truncated: 0 before the first, 100*1/3 = 33,
    // 100*2/3 = 66, then 100 at the end.
    QCOMPARE(seen, (QVector<int>{0, 33, 66}));
    QCOMPARE(h.progress()->value(), 100);
    QVERIFY(barRepaints);
    QVERIFY(!paintedAtOnce);
    QVERIFY(h.progress()->updatesEnabled());
    QCOMPARE(buttonDuringRun, QString("Cancel enabled"));
    QVERIFY(lockedDuringRun);
    // While running, the label names the port the panel reports.
    QCOMPARE(portDuringRun, "Connected to " + h.panel()->serialPortName());
}

void tst_RunEngine::cancelBeforeBoot_data()
{
    QTest::addColumn<bool>("byButton");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("customText");
    QTest::addColumn<QString>("reason");
    // Choosing a listed reason gives code ERR0-3 with the item's text; "Custom..." gives ERR0-2
    // with the typed text.
    QTest::newRow("operator presses Cancel") << true << "Did not boot" << QString() << "ERR0-3 Did not boot";
    QTest::newRow("a step asks to cancel") << false << "Did not boot" << QString() << "ERR0-3 Did not boot";
    // The reason line is trimmed as every failure is; the blanks typed
    // inside it stay.
    QTest::newRow("custom reason with blanks around it")
        << true << "Custom..." << "  Jig loose  " << "ERR0-2   Jig loose";
    // Trimming a blanks-only reason leaves the bare code "ERR0-2".
    QTest::newRow("custom reason of blanks only") << true << "Custom..." << "   " << "ERR0-2";
}

void tst_RunEngine::cancelBeforeBoot()
{
    QFETCH(bool, byButton);
    QFETCH(QString, item);
    QFETCH(QString, customText);
    QFETCH(QString, reason);
    EngineHarness h;
    // Only pressing the button asks for confirmation; a step's cancel request goes straight to the
    // reason dialog, as the check on the confirm line shows.
    if (byButton)
        h.answers().button(cConfirm, QMessageBox::Yes);
    // Filled in with the reason dialog's window flags when that dialog is answered.
    Qt::WindowFlags dialogFlags;
    h.answers().cancelReason(item, customText, &dialogFlags);

    tcScriptedStep* first = h.scripted(eFail)->withError("ERR230-1 Power override not grounded");
    // Declared before the lambda is built so the lambda can reach the step through the captured
    // reference once it is assigned.
    tcWaitingStep* waiting = nullptr;
    // The action runs while this step is waiting; clicking the button during a run acts as Cancel,
    // since its text is then "Cancel".
    waiting = new tcWaitingStep(h.panel(), [&] {
        if (byButton)
            h.clickRun();
        else
            emit waiting->cancelTests();
    });
    tcScriptedStep* never = h.scripted(ePass);
    h.useSteps({first, waiting, never});
    h.clickRun();

    QVERIFY(h.answers().allAnswered());
    QVERIFY(h.answers().unexpected().isEmpty());
    QCOMPARE(never->runs(), 0);
    // A fixed-size window without a close button: the reason must be given.
    QCOMPARE(dialogFlags, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                              | Qt::CustomizeWindowHint);
    // The first step's error comes first, then the cancel reason.
    const QStringList failures{"ERR230-1 Power override not grounded", reason};
    QCOMPARE(h.panel()->failureList(), failures);
    const QString text = h.statusText();
    QCOMPARE(text.contains(cConfirm + " [Yes]\n"), byButton);
    QVERIFY(text.contains("\nCancelling tests...\n----> Cancelled\n"));
    // The board was never marked booted, so no shutdown sequence runs.
    QVERIFY(!text.contains("Shut down due to failure or cancellation"));
    QVERIFY(text.endsWith(summaryBlock(true) + failureBlock(failures)));
    QCOMPARE(h.progress()->value(), 100);
    // Column 7 lists each failure's first word followed by a space, e.g. "ERR230-1 ERR0-3 "; the
    // blanks-only row gives "ERR230-1 ERR0-2 ".
    QCOMPARE(column(h.summaryLines().value(0), 7), "ERR230-1 " + reason.section(' ', 0, 0) + ' ');
    QCOMPARE(h.button()->text(), QString("Run Tests"));
    QVERIFY(h.button()->isEnabled());
}

void tst_RunEngine::cancelAnsweredNoContinues()
{
    EngineHarness h;
    // A No answer must leave the run going with nothing recorded.
    h.answers().button(cConfirm, QMessageBox::No);
    tcWaitingStep* waiting = nullptr;
    waiting = new tcWaitingStep(h.panel(), [&] {
        h.clickRun();
        // Releasing the wait after the refused cancel lets the run go on to the next step.
        waiting->release();
    });
    tcScriptedStep* after = h.scripted(ePass);
    h.useSteps({waiting, after});
    h.clickRun();

    QVERIFY(h.answers().allAnswered());
    QCOMPARE(after->runs(), 1);
    QVERIFY(h.statusText().contains(cConfirm + " [No]\n"));
    QVERIFY(!h.statusText().contains("Cancelling tests..."));
    QVERIFY(h.statusText().endsWith(summaryBlock(false)));
    QVERIFY(h.panel()->failureList().isEmpty());
}

void tst_RunEngine::cancelAfterBootShutsBoardDown()
{
    EngineHarness h;
    // The scripted board answers with a root prompt and with the halt line, so both shutdown waits
    // pass.
    h.replyOn("\x03", "\r\nroot@fixture:~# ");
    h.replyOn("poweroff\n", "reboot: System halted\n");
    h.answers()
        .button(cConfirm, QMessageBox::Yes)
        .cancelReason("Custom...", "operator stopped")
        .button("Board halted. Flip the main power switch to the off position.", QMessageBox::Ok);

    // Marking the camera booted is what makes the cancel run the shutdown sequence.
    tcScriptedStep* boot = h.scripted(ePass)->withAction([&] { h.panel()->setCameraBooted(true); });
    auto* waiting = new tcWaitingStep(h.panel(), [&] { h.clickRun(); });
    h.useSteps({boot, waiting});
    h.clickRun();

    // On failure, prints every dialog that was seen.
    QVERIFY2(h.answers().allAnswered(), qPrintable(h.answers().seen().join("\n")));
    QVERIFY(h.answers().unexpected().isEmpty());
    QVERIFY(h.board().received().contains("poweroff\n"));
    QVERIFY(!h.panel()->isCameraBooted());

    // The waits run to their end although the run is stopping.
    const QString text = h.statusText();
    const QStringList inOrder{
        "----> Cancelled\n",
        "\n" + cRule + "\n| Shut down due to failure or cancellation\n" + cRule + "\n\n",
        "* Waiting up to 10 seconds for the command prompt.\n----> Pass\n",
        "* Sending text to the camera via the serial port: 'poweroff'\n",
        "* Waiting up to 60 seconds for the system to shut down.\n----> Pass\n",
        "* Board halted. Flip the main power switch to the off position. [Ok]\n",
        summaryBlock(true),
    };
    // Each search starts after the previous match, so the pieces must appear in this order and
    // must not overlap.
    int at = 0;
    for (const QString& piece : inOrder) {
        const int found = text.indexOf(piece, at);
        QVERIFY2(found >= 0, qPrintable("missing in order: " + piece + "\n---\n" + text));
        at = found + piece.size();
    }
    // The shutdown waits passed, so the cancel reason is the only failure.
    QCOMPARE(h.panel()->failureList(), QStringList{"ERR0-2 operator stopped"});
    QCOMPARE(h.progress()->value(), 100);
}

void tst_RunEngine::unresponsiveBoardIsReported()
{
    EngineHarness h;
    // No replies are scripted, so the wait for the prompt times out and the halt message says the
    // board is unresponsive.
    h.answers().button("Board unresponsive. Flip the main power switch to the off position.", QMessageBox::Ok);
    tcScriptedStep* boot = h.scripted(ePass)->withAction([&] { h.panel()->setCameraBooted(true); });
    h.useSteps({boot, h.scripted(eFail)->withError("ERR9-1 board gave up", true), h.scripted(ePass)});
    h.clickRun();

    QVERIFY(h.answers().allAnswered());
    // Poweroff is never sent, because the prompt it waits for never arrived.
    QVERIFY(!h.board().received().contains("poweroff"));
    QCOMPARE(h.panel()->failureList(),
             (QStringList{"ERR9-1 board gave up", "ERR0-1 Timed out waiting for the command prompt (regex: root@.*#)"}));
    QVERIFY(h.statusText().contains("| Shut down due to failure or cancellation\n"));
}

void tst_RunEngine::portThatWillNotOpen_data()
{
    QTest::addColumn<bool>("busy");
    QTest::newRow("missing") << false;
    QTest::newRow("busy") << true;
}

void tst_RunEngine::portThatWillNotOpen()
{
    QFETCH(bool, busy);
    EngineHarness h;
    // Opened only in the busy case, so the engine finds the port already taken; the missing case
    // instead points the panel at a path that does not exist.
    QSerialPort holder(h.board().slavePath());
    if (busy)
        QVERIFY(holder.open(QIODevice::ReadWrite));
    else
        h.usePort(h.logBase() + "/no-such-tty");
    // Read after usePort, so the expected error line names the port that was actually tried.
    const QString portName = h.panel()->serialPortName();
    tcScriptedStep* step = h.scripted(ePass);
    h.useSteps({step});
    h.clickRun();

    QCOMPARE(step->runs(), 0);
    // No step ran, so the bar stays at 0.
    QCOMPARE(h.progress()->value(), 0);
    QCOMPARE(h.portLabel()->text(), QString("Not connected"));
    const QString text = h.statusText();
    QVERIFY(text.startsWith("Beginning USB 3 Interface Board test ("));
    const QStringList failures{"ERR0-0 Error opening serial port"};
    QVERIFY2(text.endsWith("\nError connecting to " + portName + "\n" + summaryBlock(true) + failureBlock(failures)),
             qPrintable(text));
    QCOMPARE(h.panel()->failureList(), failures);
    QCOMPARE(h.serialSpin()->value(), 0);
    // The insertion is counted before the port is tried.
    QCOMPARE(h.spin("daughterCardInsertionsSpinBox")->value(), 1);
    // The two logs, the export and the summary file.
    QCOMPARE(h.filesInLogFolder().size(), 4);
    // The port error is the only code recorded, with its trailing space.
    QCOMPARE(column(h.summaryLines().value(0), 7), QString("ERR0-0 "));
    QCOMPARE(column(h.summaryLines().value(0), 6), QString("False"));
    QCOMPARE(h.button()->text(), QString("Run Tests"));
}

void tst_RunEngine::logFolderThatCannotBeMade()
{
    EngineHarness h;
    // A file where the work order's folder should go.
    const QString blocker = h.logBase() + "/12-34";
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    tcScriptedStep* step = h.scripted(ePass);
    h.useSteps({step});
    h.statusPane()->setPlainText("left from before");

    h.clickRun();
    h.clickRun();

    // The folder is asked for inside the file that blocks it, so creation fails; each click shows
    // the same critical message once.
    const QString message = "critical: Cannot create log folder: " + blocker + "/WO 12-34-567/";
    QCOMPARE(h.answers().systemMessages(), (QStringList{message, message}));
    QCOMPARE(step->runs(), 0);
    // Opening the log folder fails before the run touches the status pane, so its old text stays.
    QCOMPARE(h.statusPane()->toPlainText(), QString("left from before"));
    QCOMPARE(h.statusText(), QString());
    // The failed attempts create nothing else under the log base.
    QCOMPARE(QDir(h.logBase()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"12-34"});
    // Unlike a finished run, this failure keeps the serial number entered for the device.
    QCOMPARE(h.serialSpin()->value(), EngineHarness::cDeviceSerial);
    QCOMPARE(h.button()->text(), QString("Run Tests"));
    QVERIFY(h.button()->isEnabled());
    QVERIFY(h.lineEdit("workOrderLineEdit")->isEnabled());
    QVERIFY(!h.panel()->isRunning());
}

// A new user's station: its settings file and the folder it goes in are not
// there yet. The fixture's counts and their lock go there all the same, and
// the first run is a whole run.
void tst_RunEngine::firstRunOfANewStation()
{
    // The temporary home and everything under it is removed when the test ends.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString store = home.path() + "/new-user/.config/viewer/settings.ini";
    std::unique_ptr<tcTestFixtureControlWidget> panel;
    // The harness builds its panel through this factory, so the store file is set before the panel
    // exists.
    EngineHarness h([&] {
        tcSettings::setStoreFile(store);
        panel = std::make_unique<tcTestFixtureControlWidget>(nullptr);
        return panel.get();
    });
    // Neither the settings file nor its folders exist before the run.
    QVERIFY(!QFileInfo::exists(home.path() + "/new-user"));
    tcScriptedStep* step = h.scripted(ePass);
    h.useSteps({step});

    h.clickRun();

    QCOMPARE(h.answers().seen(), QStringList());
    QCOMPARE(h.answers().systemMessages(), QStringList());
    QCOMPARE(step->runs(), 1);
    QVERIFY2(h.statusText().endsWith(summaryBlock(false)), qPrintable(h.statusText()));
    QCOMPARE(column(h.summaryLines().value(0), 6), QString("True"));
    // The counts are in the new file, as the next start reads it.
    QCOMPARE(TestEnv::storedElsewhere(store, "TestFixture/insertions"),
             QString("%1=1\n%2=1\n").arg(EngineHarness::cMainSerial).arg(EngineHarness::cDaughterSerial));
    // Destroys the panel while the harness still exists; otherwise the harness, declared after the
    // pointer, would be destroyed first.
    panel.reset();
}

void tst_RunEngine::fatalErrorOutsideRunKeepsPanelUsable()
{
    EngineHarness h;
    // A fatal error reported outside a run must not leave the panel stopping or lock the button.
    h.panel()->testError("ERR9-9 stray", true);
    QVERIFY(!h.panel()->isStopping());
    QVERIFY(h.button()->isEnabled());

    tcScriptedStep* step = h.scripted(ePass);
    h.useSteps({step});
    h.clickRun();
    QCOMPARE(step->runs(), 1);
    // The stray error does not carry over into the next run's failures.
    QVERIFY(h.panel()->failureList().isEmpty());
}

void tst_RunEngine::runInsideRunIsRefused()
{
    EngineHarness h;
    tcScriptedStep* step = h.scripted(ePass);
    // Starting a run from inside a running step is refused: only one begin line and one summary
    // record appear.
    step->withAction([&] { h.panel()->runTests(); });
    h.useSteps({step});
    h.clickRun();
    QCOMPARE(step->runs(), 1);
    QCOMPARE(h.statusText().count("Beginning USB 3 Interface Board test"), 1);
    QCOMPARE(h.summaryLines().size(), 1);
}

void tst_RunEngine::framesFollowTheCamera()
{
    EngineHarness h;
    tcScriptedStep* a = h.scripted(ePass);
    tcScriptedStep* b = h.scripted(ePass);
    h.useSteps({a, b});
    tcCameraInterface first("first");
    tcCameraInterface second("second");

    h.panel()->setCamera(&first);
    // Handing over the same camera again must not add a second connection, or each frame would
    // count twice.
    h.panel()->setCamera(&first);  // handed over again: still one connection
    // Every step receives each frame from the current camera.
    emit first.NewFrame(tpImageBuffer());
    QCOMPARE(a->frames(), 1);
    QCOMPARE(b->frames(), 1);

    h.panel()->setCamera(&second);
    QCOMPARE(h.panel()->currentCamera(), &second);
    // After the switch, frames from the old camera are ignored, so each count rises by one only.
    emit first.NewFrame(tpImageBuffer());
    emit second.NewFrame(tpImageBuffer());
    QCOMPARE(a->frames(), 2);
    QCOMPARE(b->frames(), 2);

    // Passing null detaches the camera, and its later frames reach no step.
    h.panel()->setCamera(nullptr);
    QCOMPARE(h.panel()->currentCamera(), nullptr);
    emit second.NewFrame(tpImageBuffer());
    QCOMPARE(a->frames(), 2);
}

void tst_RunEngine::cameraOfUnknownPartIsIgnoredAndNeverDangles()
{
    EngineHarness h;
    tcScriptedStep* step = h.scripted(ePass);
    h.useSteps({step});
    auto* camera = new tcCameraInterface("camera");
    h.panel()->setCamera(camera);

    // With a part number that has no sequence the host's calls are ignored.
    h.lineEdit("partNumLineEdit")->setText("80-999999");
    // With that part number the null is ignored and the panel keeps the camera.
    h.panel()->setCamera(nullptr);
    QCOMPARE(h.panel()->currentCamera(), camera);

    // The host destroys the camera it withdrew; the panel must not keep it.
    delete camera;
    // The panel notices the camera's destruction and stops pointing at it.
    QCOMPARE(h.panel()->currentCamera(), nullptr);
    // A known part number makes the host's camera calls count again.
    h.lineEdit("partNumLineEdit")->setText("80-004410");
    tcCameraInterface next("next");
    h.panel()->setCamera(&next);
    emit next.NewFrame(tpImageBuffer());
    QCOMPARE(step->frames(), 1);
}

// QTEST_MAIN supplies main and runs every test slot; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(tst_RunEngine)
#include "tst_runengine.moc"
