// The board script launch: the path split, the exact bytes the
// board receives before the listener starts, and a shell that never answers.
#include "controller/tctestfixturecontrolwidget.h"
#include "serialbench.h"
#include "steps/tctestscript.h"
#include <QSignalSpy>
#include <QTest>

namespace {
// Drives tcTestScript against a pseudo-terminal bench whose board side answers chosen byte
// sequences with canned replies. The tests check how the script path splits into directory and
// name, which bytes reach the board before the listener starts, the exact status log of a passing
// run, and what a silent shell or a stop during the prompt wait leaves behind. Each test gets a
// fresh SerialBench from init, dropped again in cleanup, so no reply rule or received byte carries
// over.
const QString cProductionPath = QStringLiteral("/home/root/io_test_fixture/run_usb3_test.sh");
const QString cTag = QStringLiteral("TESTFIXTURE");
// A plus and 79 dashes, 80 characters, which frame the step's name above and below in the status
// log.
const QString cRule = "+" + QString(79, '-');
// The bench replies to this line and the start line only once the board has received them byte for
// byte, newline included.
const QByteArray cCdLine = QByteArrayLiteral("cd /home/root/io_test_fixture\n");
const QByteArray cStartLine = QByteArrayLiteral("./run_usb3_test.sh\n");
} // namespace

class tst_Script : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void splitsThePath_data();
    void splitsThePath();
    void sendsTheLaunchBytes_data();
    void sendsTheLaunchBytes();
    void exactStatusLog();
    void promptThatNeverComes();
    void cancelDuringThePromptWait();

private:
    // Held by pointer so init can build it anew for each test and cleanup can close it before the
    // next one.
    std::unique_ptr<SerialBench> bench;
};

void tst_Script::init()
{
    bench.reset(new SerialBench);
    // Every test needs the pty, so without one the test is skipped rather than failed.
    if (!bench->isReady())
        QSKIP("no pseudo-terminal available");
}

void tst_Script::cleanup()
{
    bench.reset();
}

void tst_Script::splitsThePath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("name");

    QTest::newRow("production") << cProductionPath << "/home/root/io_test_fixture" << "run_usb3_test.sh";
    // Without a slash the directory is empty; with a trailing slash the name is empty; a file in
    // the root gives an empty directory, not "/".
    QTest::newRow("no slash") << "run.sh" << "" << "run.sh";
    QTest::newRow("ends in a slash") << "/home/root/" << "/home/root" << "";
    QTest::newRow("in the root") << "/run.sh" << "" << "run.sh";
}

void tst_Script::splitsThePath()
{
    QFETCH(QString, path);
    QFETCH(QString, directory);
    QFETCH(QString, name);
    tcTestScript script(bench->panel(), path, 45000, cTag);
    QCOMPARE(script.scriptDirectory(), directory);
    QCOMPARE(script.scriptName(), name);
    QCOMPARE(script.tagPattern(), cTag);
    QCOMPARE(script.listenTimeoutMs(), 45000);
    // The tag is kept apart: the pattern stays empty before any run.
    QCOMPARE(script.pattern(), QString());
}

void tst_Script::sendsTheLaunchBytes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("promptAfter");
    QTest::addColumn<QByteArray>("startLine");
    QTest::addColumn<QByteArray>("verdict");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("wire");

    const QByteArray success = "TESTFIXTURE:FINISH:SUCCESS\n";
    QTest::newRow("shell answers the cd line") << cProductionPath << cCdLine << cStartLine << success << int(ePass)
                                               << cCdLine + cStartLine;
    // The prompt answers only the interrupt line, so the cd line goes unanswered and the wire
    // holds cd, interrupt and start, in that order.
    QTest::newRow("shell answers only an interrupt")
        << cProductionPath << cInterruptLine << cStartLine << success << int(ePass)
        << cCdLine + cInterruptLine + cStartLine;
    QTest::newRow("the script's verdict is the result")
        << cProductionPath << cCdLine << cStartLine << QByteArray("TESTFIXTURE:FINISH:FAIL:no link\n") << int(eFail)
        << cCdLine + cStartLine;
    // An empty directory still yields a cd line, "cd " and a newline, and an empty name yields
    // "./" alone.
    QTest::newRow("path without a slash") << "run.sh" << QByteArray("cd \n") << QByteArray("./run.sh\n") << success
                                          << int(ePass) << QByteArray("cd \n./run.sh\n");
    QTest::newRow("path ending in a slash") << "/home/root/" << QByteArray("cd /home/root\n") << QByteArray("./\n")
                                            << success << int(ePass) << QByteArray("cd /home/root\n./\n");
}

void tst_Script::sendsTheLaunchBytes()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, promptAfter);
    QFETCH(QByteArray, startLine);
    QFETCH(QByteArray, verdict);
    QFETCH(int, result);
    QFETCH(QByteArray, wire);

    QVERIFY(bench->openPort());
    // No prompt comes until promptAfter has arrived on the board's side.
    bench->replyOn(promptAfter, cShellPrompt);
    // The shell echoes the command, then the script speaks; everything the
    // board has received by then came before the listener.
    QByteArray beforeListener;
    PtyBoard* pty = &bench->board();
    // The reply echoes the start line as a shell would, then the verdict that decides the result.
    bench->replyOn(startLine, startLine.trimmed() + "\r\n" + verdict);
    connect(pty, &PtyBoard::dataReceived, this, [&, pty] {
        // Only the first snapshot is kept: once the start line has arrived, later bytes would
        // belong to the listener's time.
        if (beforeListener.isEmpty() && pty->received().endsWith(startLine))
            beforeListener = pty->received();
    });

    tcTestScript script(bench->panel(), path, 2000, cTag);
    QCOMPARE(int(script.runTest()), result);
    QCOMPARE(beforeListener, wire);
    // Nothing more is written after the start line, so the final wire equals the snapshot.
    QCOMPARE(bench->board().received(), wire);
}

void tst_Script::exactStatusLog()
{
    QVERIFY(bench->openPort());
    bench->replyOn(cCdLine, cShellPrompt);
    bench->replyOn(cStartLine, "./run_usb3_test.sh\r\nTest script version: 7\r\nTESTFIXTURE:FINISH:SUCCESS\r\n");
    tcTestScript script(bench->panel(), cProductionPath, 45000, cTag);
    script.setName("ARM Test Script");
    QCOMPARE(script.runTest(), ePass);
    const QString sending = "* Sending text to the camera via the serial port: ";
    // The prompt wait reads 5 seconds whatever the listen timeout is; 45000 ms is logged as 45
    // seconds.
    QCOMPARE(bench->statusLog(), "\n" + cRule + "\n| ARM Test Script\n" + cRule + "\n\n" + sending
                                     + "'cd /home/root/io_test_fixture'\n"
                                     "* Waiting up to 5 seconds for the command prompt.\n"
                                     "----> Pass\n"
                                     + sending + "'./run_usb3_test.sh'\n"
                                     "* Listening for tag 'TESTFIXTURE' with 45 second timeout\n"
                                     "----> Pass\n");
    QVERIFY(bench->panel()->failureList().isEmpty());
}

void tst_Script::promptThatNeverComes()
{
    QVERIFY(bench->openPort());
    tcTestScript script(bench->panel(), cProductionPath, 2000, cTag);
    QSignalSpy stops(bench->panel(), &tcTestFixtureControlWidget::cancellingTests);
    // No reply rule is set, so the prompt never comes; the step fails alone without cancelling the
    // run or stopping the panel.
    QCOMPARE(script.runTest(), eFail);
    QCOMPARE(stops.size(), 0);
    QCOMPARE(bench->panel()->failureList(),
             QStringList{"ERR0-1 Timed out waiting for the command prompt (regex: root@.*#)"});
    QVERIFY(!bench->panel()->isStopping());
    QVERIFY(bench->statusLog().endsWith("* Waiting up to 5 seconds for the command prompt.\n----> Fail\n"));
    // The cd line, then only interrupts: the script was never started.
    const QByteArray wire = bench->board().received();
    QVERIFY(wire.startsWith(cCdLine));
    const QByteArray rest = wire.mid(cCdLine.size());
    QVERIFY(!rest.isEmpty());
    // Integer division counts whole interrupt lines, e.g. 3 of them repeated 3 times; any stray or
    // partial byte makes the two differ.
    QCOMPARE(rest, cInterruptLine.repeated(rest.size() / cInterruptLine.size()));
}

void tst_Script::cancelDuringThePromptWait()
{
    teTestResult result = eNone;
    const bool ran = bench->runInsideRun([&] {
        // The stop is raised before the script starts, so the prompt wait sees it at once; a
        // failing QVERIFY here only leaves the lambda.
        QVERIFY(bench->raiseStop());
        tcTestScript script(bench->panel(), cProductionPath, 2000, cTag);
        result = script.runTest();
    });
    QVERIFY(ran);
    QCOMPARE(result, eCancelled);
    // The run closed the port; what was written before went out.
    QVERIFY(bench->board().waitForReceived(cCdLine, 2000));
    QCOMPARE(bench->board().received(), cCdLine);
    QVERIFY(bench->statusLog().contains("* Waiting up to 5 seconds for the command prompt.\n----> Cancelled\n"));
    QVERIFY(!bench->statusLog().contains("./run_usb3_test.sh"));
}

QTEST_MAIN(tst_Script)
#include "tst_script.moc"
