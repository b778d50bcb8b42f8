// A lost console: every step that needs it fails at once with the loss's
// code, whichever way the line went (the board's side closed, or the port's
// resource gone, as when a USB serial adapter is pulled out), and whether it
// went before the step or while the step waited.
#include "controller/tctestfixturecontrolwidget.h"
#include "serialbench.h"
#include "steps/stepfactories.h"
#include "steps/tctestlisten.h"
#include "steps/tctestscript.h"
#include "steps/tctestwait.h"
#include "steps/tctestwriteline.h"
#include <QSerialPort>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {
// Long enough that a step that waited it out would be told by its error
// (ERR0-1), not by the clock.
constexpr int cLongMs = 20000;
constexpr int cLossDuringMs = 100;
const QString cTag = QStringLiteral("TESTFIXTURE");
const QString cScriptPath = QStringLiteral("/home/root/io_test_fixture/run_usb3_test.sh");

enum teStep { eBootWait, ePromptWait, eShutdownPromptWait, eHaltWait, eWriteLine, eListener, eScript };
enum teLoss { eFarEndClosed, eResourceGone };

tcTestStep* makeStep(tcTestFixtureControlWidget* panel, int kind)
{
    switch (kind) {
    case eBootWait:
        return newWaitForLogin(panel, cLongMs, true, 1000);
    case ePromptWait:
        return newWaitForPrompt(panel, cLongMs, true, 1000);
    case eShutdownPromptWait: {
        tcTestWait* wait = newWaitForPrompt(panel, cLongMs, true, 1000);
        wait->setIgnoreCancel(true);
        return wait;
    }
    case eHaltWait:
        return newWaitForHalt(panel, cLongMs, false, 100000);
    case eWriteLine:
        return new tcTestWriteLine(panel, QStringLiteral("poweroff"));
    case eListener:
        return new tcTestListen(panel, cTag, cLongMs);
    default:
        return new tcTestScript(panel, cScriptPath, cLongMs, cTag);
    }
}
} // namespace

class tst_ConsoleLoss : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyConsoleStepFailsAtOnce_data();
    void everyConsoleStepFailsAtOnce();
    void plainDelayNeedsNoConsole();
    void matchInTheReadOfTheLossCounts();
    void lossIsForgottenAtTheNextOpen();

private:
    void loseConsole(int loss);
    QString lostText() const;

    std::unique_ptr<SerialBench> bench;
};

void tst_ConsoleLoss::init()
{
    bench.reset(new SerialBench);
    if (!bench->isReady())
        QSKIP("no pseudo-terminal available");
}

void tst_ConsoleLoss::cleanup()
{
    bench.reset();
}

void tst_ConsoleLoss::loseConsole(int loss)
{
    if (loss == eFarEndClosed) {
        bench->board().close();
        return;
    }
    // No device here raises it: the port's own error signal is raised, as
    // the port raises it when its device is pulled out.
    auto* port = bench->panel()->findChild<QSerialPort*>();
    QVERIFY(port);
    emit port->errorOccurred(QSerialPort::ResourceError);
}

QString tst_ConsoleLoss::lostText() const
{
    return "ERR0-7 Lost the serial console on " + bench->panel()->serialPortName();
}

void tst_ConsoleLoss::everyConsoleStepFailsAtOnce_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("loss");
    QTest::addColumn<bool>("during");

    const QList<QPair<const char*, int>> steps = {
        {"boot wait", eBootWait},     {"prompt wait", ePromptWait}, {"shutdown's prompt wait", eShutdownPromptWait},
        {"halt wait", eHaltWait},     {"line writer", eWriteLine},  {"script listener", eListener},
        {"script launch", eScript}};
    for (const auto& step : steps) {
        QTest::addRow("%s, far end closed before", step.first) << step.second << int(eFarEndClosed) << false;
        QTest::addRow("%s, adapter pulled before", step.first) << step.second << int(eResourceGone) << false;
        if (step.second != eWriteLine) {
            QTest::addRow("%s, far end closed while it waits", step.first)
                << step.second << int(eFarEndClosed) << true;
            QTest::addRow("%s, adapter pulled while it waits", step.first)
                << step.second << int(eResourceGone) << true;
        }
    }
}

// The step fails with the loss's code, once, as the run's fatal error
// (the inner steps of the launch too), whatever its own errors are; it waits
// out no time-out and asks nothing.
void tst_ConsoleLoss::everyConsoleStepFailsAtOnce()
{
    QFETCH(int, kind);
    QFETCH(int, loss);
    QFETCH(bool, during);
    const std::unique_ptr<tcTestStep> step(makeStep(bench->panel(), kind));
    QSignalSpy results(step.get(), &tcTestStep::logResult);
    teTestResult result = eNone;
    bool stopped = false;
    QString statusAfterStep;
    QVERIFY(bench->runInsideRun([&] {
        if (during) {
            // Once the step has begun: its first word is its announcement.
            QTimer::singleShot(cLossDuringMs, this, [this, loss] { loseConsole(loss); });
        } else {
            loseConsole(loss);
            QTRY_VERIFY_WITH_TIMEOUT(!bench->panel()->isSerialPortOpen(), 5000);
        }
        result = step->runTest();
        stopped = bench->panel()->isStopping();
        statusAfterStep = bench->statusLog();
        QVERIFY(bench->panel()->serialConsole().isLost());
    }));

    QCOMPARE(result, eFail);
    QVERIFY(stopped);
    QCOMPARE(bench->panel()->failureList(), QStringList{lostText()});
    // The launch reports through its inner steps.
    if (kind != eScript) {
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.at(0).at(0).value<teTestResult>(), eFail);
    }
    QVERIFY2(statusAfterStep.endsWith("----> Fail\n"), qPrintable(statusAfterStep));
    // The launch goes no further than the step that met the loss.
    QCOMPARE(statusAfterStep.count("----> Fail"), 1);
    QVERIFY(!statusAfterStep.contains("Timed out"));
    QVERIFY2(bench->dialogs().seen().isEmpty(), qPrintable(bench->dialogs().seen().join(", ")));
    // The script was not started on a line that was gone before its launch.
    if (!during)
        QVERIFY(!bench->board().received().contains("./run_usb3_test.sh"));
}

// A wait without a pattern is a delay: it reads nothing, so the loss is
// none of its business.
void tst_ConsoleLoss::plainDelayNeedsNoConsole()
{
    QVERIFY(bench->openPort());
    loseConsole(eResourceGone);
    QTRY_VERIFY_WITH_TIMEOUT(!bench->panel()->isSerialPortOpen(), 5000);
    tcTestWait delay(bench->panel(), 200, "X", QString(), false, 0, false);
    QCOMPARE(delay.runTest(), ePass);
    QVERIFY(bench->panel()->failureList().isEmpty());
}

// The halt line and the loss in one read: the board said what the wait was
// for, so the wait passes; the loss is for the steps after it.
void tst_ConsoleLoss::matchInTheReadOfTheLossCounts()
{
    QVERIFY(bench->openPort());
    auto* port = bench->panel()->findChild<QSerialPort*>();
    QVERIFY(port);
    connect(bench->panel(), &tcTestFixtureControlWidget::receivedSerialData, this, [port](const QByteArray& data) {
        if (data.contains("System halted"))
            emit port->errorOccurred(QSerialPort::ResourceError);
    });
    std::unique_ptr<tcTestWait> wait(newWaitForHalt(bench->panel(), cLongMs, false, 0));
    bench->writeOnAnnouncement(wait.get(), "[   42.318227] reboot: System halted\r\n");
    QCOMPARE(wait->runTest(), ePass);
    QVERIFY(bench->panel()->serialConsole().isLost());
    QVERIFY(bench->panel()->failureList().isEmpty());
}

// The adapter back under the same name: the next open starts afresh, and
// the console serves the steps again.
void tst_ConsoleLoss::lossIsForgottenAtTheNextOpen()
{
    QVERIFY(bench->openPort());
    loseConsole(eResourceGone);
    QTRY_VERIFY_WITH_TIMEOUT(!bench->panel()->isSerialPortOpen(), 5000);
    QVERIFY(bench->panel()->serialConsole().isLost());

    QVERIFY(bench->openPort());
    QVERIFY(!bench->panel()->serialConsole().isLost());
    std::unique_ptr<tcTestWait> wait(newWaitForPrompt(bench->panel(), cLongMs, false, 0));
    bench->writeOnAnnouncement(wait.get(), "\r\nroot@board:~# ");
    QCOMPARE(wait->runTest(), ePass);
    QVERIFY(bench->panel()->failureList().isEmpty());
}

QTEST_MAIN(tst_ConsoleLoss)
#include "tst_consoleloss.moc"
