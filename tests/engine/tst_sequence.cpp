// The production sequence: its seventeen steps, and one whole run of it
// against a board that behaves and the viewer's simulated camera.
#include "engineharness.h"
#include "healthyrunanswers.h"
#include "steps/stepfactories.h"
#include "steps/tctestgrabusb3.h"
#include "steps/tctestpoweroffprompt.h"
#include "steps/tctestprompt.h"
#include "steps/tctestquestion.h"
#include "steps/tctestscript.h"
#include "steps/tctestwait.h"
#include "steps/tctestwriteline.h"
#include "tcpluginmanager.h"
#include "tcsimcamera.h"
#include <QAbstractButton>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {
// A step in words: class, name, fatal flag and what it was built with.
QString describeStep(const tcTestStep* step)
{
    // Uses the meta-object's class name, so the text names the concrete step class; " fatal" is
    // added only for steps that are fatal on error.
    QString text = QString(step->metaObject()->className()) + " '" + step->stepName() + "'"
                   + (step->isFatalOnError() ? " fatal" : "");
    // The first matching cast wins, so a step class derived from one tested earlier would get that
    // earlier branch's text.
    if (auto* wait = qobject_cast<const tcTestWait*>(step)) {
        // The two-string arg fills %1 and %2, and each later arg fills the next lowest
        // placeholder; the bool prints as 1 or 0, e.g. " Linux to boot /login:/ 35000ms
        // break:1/10000ms chunks".
        text += QString(" %1 /%2/ %3ms break:%4/%5ms %6")
                    .arg(wait->waitDescription(), wait->pattern())
                    .arg(wait->timeoutMs())
                    .arg(wait->hasPeriodicBreak())
                    .arg(wait->breakIntervalMs())
                    .arg(wait->isLineMode() ? "lines" : "chunks");
    } else if (auto* line = qobject_cast<const tcTestWriteLine*>(step)) {
        text += " '" + line->lineText() + "'";
    } else if (auto* script = qobject_cast<const tcTestScript*>(step)) {
        text += QString(" %1 | %2 | %3 | %4ms")
                    .arg(script->scriptDirectory(), script->scriptName(), script->tagPattern())
                    .arg(script->listenTimeoutMs());
    } else if (auto* question = qobject_cast<const tcTestQuestion*>(step)) {
        text += QString(" %1 | %2 | expects %3 | %4")
                    .arg(question->questionTitle(), question->questionText(), buttonLabel(question->expected()),
                         question->failureText());
    } else if (auto* prompt = qobject_cast<const tcTestPrompt*>(step)) {
        text += QString(" %1 | %2").arg(prompt->promptTitle(), prompt->builtText());
    } else if (auto* grab = qobject_cast<const tcTestGrabUsb3*>(step)) {
        // Of a grab step only the timeout is written; the connect, validate and disconnect steps
        // get no text beyond class and name.
        text += QString(" %1ms").arg(grab->timeoutMs());
    }
    return text;
}

} // namespace

class tst_Sequence : public QObject
{
    Q_OBJECT

private slots:
    void seventeenSteps();
    void everyPartNumberRunsTheSameList_data();
    void everyPartNumberRunsTheSameList();
    void fullRunPasses();
    void powerOffPromptTellsWhetherTheBoardHalted_data();
    void powerOffPromptTellsWhetherTheBoardHalted();
};

void tst_Sequence::seventeenSteps()
{
    EngineHarness h;
    // value returns a null pointer for a test name that is not there, hence the check before
    // dereferencing.
    const QVector<tcTestStep*>* steps = h.panel()->sequences().value(EngineHarness::cTestName);
    QVERIFY(steps);
    QStringList actual;
    for (const tcTestStep* step : *steps)
        actual << describeStep(step);

    // Steps with an empty name start no heading of their own; only the named steps appear among
    // the status headers checked in fullRunPasses.
    const QStringList expected{
        "tcTestPrompt 'Power Override Test' Power Override | Ensure the main power switch is in the off position. "
        "Flip S1 on the GPIO board toward the D-sub connectors.",
        "tcTestQuestion '' Power Override | Flip the main power switch to the on position. "
        "Did the camera remain off? | expects Yes | ERR230-1 Power override not grounded",
        "tcTestQuestion '' Power Override | Flip S1 on the GPIO board away from the D-sub connectors. "
        "Did the camera turn on? | expects Yes | ERR230-2 Power override stuck grounded",
        "tcTestQuestion 'HDMI Output' HDMI Output | Do you see a valid color bars image on the HDMI monitor? "
        "| expects Yes | ERR250-2 HDMI output error",
        "tcTestPrompt '' Disable Resistor Box | Disable the resistor box and then click OK to continue.",
        "tcTestWait 'Boot-up and Login' fatal Linux to boot /login:/ 35000ms break:1/10000ms chunks",
        "tcTestWriteLine '' 'root'",
        "tcTestWait '' the command prompt /root@.*#/ 5000ms break:1/1000ms chunks",
        "tcTestScript 'ARM Test Script' /home/root/io_test_fixture | run_usb3_test.sh | TESTFIXTURE | 45000ms",
        "tcTestConnectCam 'Capture USB 3 Image'",
        "tcTestGrabUsb3 '' 10000ms",
        "tcTestValidateImg ''",
        "tcTestDisconnectCam ''",
        "tcTestWait 'Shut down' the command prompt /root@.*#/ 5000ms break:1/1000ms chunks",
        "tcTestWriteLine '' 'poweroff'",
        "tcTestWait '' the system to shut down /System halted/ 60000ms break:0/100000ms lines",
        "tcTestPowerOffPrompt '' Power Off | Board halted. Flip the main power switch to the off position.",
    };
    QCOMPARE(actual, expected);
    // A single sequence, so every part number has to map to it.
    QCOMPARE(h.panel()->sequences().size(), 1);
}

void tst_Sequence::everyPartNumberRunsTheSameList_data()
{
    QTest::addColumn<QString>("partNumber");
    QTest::newRow("80-004410") << "80-004410";
    QTest::newRow("80-004510") << "80-004510";
    // A suffix after the part number still maps to the same test name.
    QTest::newRow("80-004511 with a suffix") << "80-004511-03";
}

void tst_Sequence::everyPartNumberRunsTheSameList()
{
    QFETCH(QString, partNumber);
    EngineHarness h;
    h.lineEdit("partNumLineEdit")->setText(partNumber);
    const QString name = h.panel()->boardTestName();
    QCOMPARE(name, EngineHarness::cTestName);
    const QVector<tcTestStep*>* steps = h.panel()->sequences().value(name);
    QVERIFY(steps);
    QCOMPARE(steps->size(), 17);
}

void tst_Sequence::fullRunPasses()
{
    EngineHarness h;
    tcSimCamera camera;
    // The simulated camera serves as the plugin manager's command runner for this run; it is set
    // back to nullptr at the end.
    tcPluginManager::getInstance()->setCmdRunner(&camera);
    // Every camera interface the simulated camera reports is passed to the panel, so connecting
    // and disconnecting during the run reach it.
    QObject::connect(&camera, &tcSimCamera::cameraChanged, h.panel(),
                     [&h](tcCameraInterface* interface) { h.panel()->setCamera(interface); });

    h.behaveAsHealthyBoard();

    // All answers are queued before the click, because the boxes open while clickRun runs.
    tnHealthyRunAnswers::answer(h, camera);

    QSignalSpy progress(h.progress(), &QProgressBar::valueChanged);
    h.clickRun();

    QVERIFY2(h.answers().allAnswered(), qPrintable(h.answers().seen().join("\n")));
    QCOMPARE(h.answers().unexpected(), QStringList());
    // The operator saw exactly these boxes, titles and texts.
    QCOMPARE(h.answers().seen(),
             (QStringList{
                 "Power Override | Ensure the main power switch is in the off position. "
                 "Flip S1 on the GPIO board toward the D-sub connectors.",
                 "Power Override | Flip the main power switch to the on position. Did the camera remain off?",
                 "Power Override | Flip S1 on the GPIO board away from the D-sub connectors. Did the camera turn on?",
                 "HDMI Output | Do you see a valid color bars image on the HDMI monitor?",
                 "Disable Resistor Box | Disable the resistor box and then click OK to continue.",
                 "Test Script | Is the LED on?",
                 "Open Device | Please connect to USB 3 Interface Board Test Fixture. (File->Open Device)",
                 "Close Device | Please disconnect camera. (File->Close Device)",
                 "Power Off | Board halted. Flip the main power switch to the off position.",
             }));

    QVector<int> values;
    for (const QList<QVariant>& args : qAsConst(progress))
        values << args.at(0).toInt();
    // One value per step, equal to 100 times the step count divided by 17 with integer division:
    // step 1 gives 100/17 = 5, step 9 gives 900/17 = 52, step 17 gives 100.
    QCOMPARE(values, (QVector<int>{5, 11, 17, 23, 29, 35, 41, 47, 52, 58, 64, 70, 76, 82, 88, 94, 100}));

    const QString text = h.statusText();
    QStringList headers;
    // Status lines that start with "| " are headings; the run should print one for each named step
    // that opens a section and one for the final summary.
    const QRegularExpression header("^\\| (.*)$", QRegularExpression::MultilineOption);
    for (auto it = header.globalMatch(text); it.hasNext();)
        headers << it.next().captured(1);
    QCOMPARE(headers, (QStringList{"Power Override Test", "HDMI Output", "Boot-up and Login", "ARM Test Script",
                                   "Capture USB 3 Image", "Shut down", "Test Set Summary: Succeeded"}));
    QVERIFY2(h.panel()->failureList().isEmpty(), qPrintable(h.panel()->failureList().join("\n")));

    const QStringList record = h.summaryLines();
    QCOMPARE(record.size(), 1);
    // Fields 4 to 7 of the only summary line; field 6 is the one
    // powerOffPromptTellsWhetherTheBoardHalted reads as whether the board halted.
    QCOMPARE(record[0].split(',').mid(4, 4), (QStringList{"12", "", "True", ""}));
    QVERIFY(h.filesInLogFolder().filter(QRegularExpression("^USB3-57-.*\\.png$")).size() == 1);
    tcPluginManager::getInstance()->setCmdRunner(nullptr);
}

void tst_Sequence::powerOffPromptTellsWhetherTheBoardHalted_data()
{
    QTest::addColumn<bool>("booted");
    QTest::addColumn<bool>("halts");
    QTest::addColumn<QString>("prompt");
    const QString halted = "Board halted. Flip the main power switch to the off position.";
    const QString timedOut = "Power off timed out. Flip the main power switch to the off position.";
    QTest::newRow("board halts") << true << true << halted;
    QTest::newRow("board never halts") << true << false << timedOut;
    // The run goes on after a failed boot wait: nothing halted either.
    QTest::newRow("board never booted") << false << false << timedOut;
}

void tst_Sequence::powerOffPromptTellsWhetherTheBoardHalted()
{
    QFETCH(bool, booted);
    QFETCH(bool, halts);
    QFETCH(QString, prompt);
    EngineHarness h;
    if (halts)
        h.replyOn("poweroff\n", "reboot: System halted\n");
    h.answers().button(prompt, QMessageBox::Ok);

    // The end of the sequence after a boot: power-off, the halt wait (short
    // here), the last prompt.
    tcScriptedStep* boot =
        h.scripted(booted ? ePass : eFail)->withAction([&] { h.panel()->setCameraBooted(booted); });
    // A short halt wait instead of the sequence's 60000 ms, so the rows that never halt end
    // quickly.
    tcTestWait* haltWait = newWaitForHalt(h.panel(), 1500, false, 0);
    // The prompt is handed the halt wait so it can choose its text from how that wait ended.
    h.useSteps({boot, new tcTestWriteLine(h.panel(), "poweroff"), haltWait, new tcTestPowerOffPrompt(h.panel(), haltWait)});
    h.clickRun();

    QVERIFY2(h.answers().allAnswered(), qPrintable(h.answers().seen().join("\n")));
    QCOMPARE(h.answers().unexpected(), QStringList());
    QCOMPARE(h.answers().seen(), QStringList{"Power Off | " + prompt});
    // The status log records the prompt together with the button pressed on it.
    QVERIFY(h.statusText().contains("* " + prompt + " [Ok]\n"));
    QCOMPARE(h.summaryLines().size(), 1);
    // Summary field 6 is "True" only when the board halted, and "False" for both timed-out rows.
    QCOMPARE(h.summaryLines().at(0).split(',').at(6), QString(halts ? "True" : "False"));
}

QTEST_MAIN(tst_Sequence)
#include "tst_sequence.moc"
