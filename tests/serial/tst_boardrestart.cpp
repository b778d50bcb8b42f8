// A board that restarts after it came up: the signs and the boot stage each
// belongs to, and the console steps that end at once when the board's boot
// is seen again (a wait for the shell prompt, the script launch, the
// script's listener, the halt wait), against a board on a real
// pseudo-terminal. The boot wait expects a boot.
#include "console/tcrestartsigns.h"
#include "controller/tctestfixturecontrolwidget.h"
#include "serialbench.h"
#include "steps/stepfactories.h"
#include "steps/tctestlisten.h"
#include "steps/tctestscript.h"
#include "steps/tctestwait.h"
#include <QMap>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {
constexpr int cLongMs = 20000;
const QString cTag = QStringLiteral("TESTFIXTURE");
const QString cScriptPath = QStringLiteral("/home/root/io_test_fixture/run_usb3_test.sh");
const QString cRestartedText = QStringLiteral("ERR0-8 The board restarted during the test");
const QByteArray cLogin = "usb3board login: ";
const QByteArray cShell = "\r\nroot@usb3board:~# ";
const QString cQuoteHead = QStringLiteral("----> Fail\n* The console lines that showed the restart:");
const QByteArray cRestartLine = "\r\n[   42.318227] reboot: Restarting system\r\n";
// The boot log of the simulated board, as its console shows it.
const QByteArray cBootLog = "U-Boot SPL 2019.04 (Mar 02 2023 - 10:12:44 +0000)\r\n"
                            "Trying to boot from MMC1\r\n"
                            "Starting kernel ...\r\n"
                            "[    0.000000] Booting Linux on physical CPU 0x0\r\n"
                            "[    0.000000] Linux version 4.19.0 (oe-user@oe-host) #1 SMP PREEMPT\r\n"
                            "[    1.204311] usb 1-1: new high-speed USB device number 2 using dwc2\r\n"
                            "INIT: version 2.88 booting\r\n"
                            "Starting syslogd/klogd: done\r\n\r\n"
                            "Poky (Yocto Project Reference Distro) 2.6 usb3board /dev/ttyS0\r\n\r\n";

enum teSign { eNoSign, eReset, eLoader, eKernel, eInit, eLoginPrompt, eShellPrompt };
enum teStep { ePromptWait, eShutdownPromptWait, eHaltWait, eListener, eScript };

tcTestStep* makeStep(tcTestFixtureControlWidget* panel, int kind)
{
    switch (kind) {
    case ePromptWait:
        return newWaitForPrompt(panel, cLongMs, true, 1000);
    case eShutdownPromptWait: {
        tcTestWait* wait = newWaitForPrompt(panel, cLongMs, true, 1000);
        wait->setIgnoreCancel(true);
        return wait;
    }
    case eHaltWait:
        return newWaitForHalt(panel, cLongMs, false, 100000);
    case eListener:
        return new tcTestListen(panel, cTag, cLongMs);
    default:
        return new tcTestScript(panel, cScriptPath, cLongMs, cTag);
    }
}
} // namespace

class tst_BoardRestart : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void signsTable_data();
    void signsTable();
    void restartEndsTheStepAtOnce_data();
    void restartEndsTheStepAtOnce();
    void scriptOutputIsNoRestart_data();
    void scriptOutputIsNoRestart();
    void bootWaitExpectsTheBoot();
    void restartBeforeTheStepEndsItAtOnce();
    void noQuestionForAScriptThatRestarted();

private:
    // The board boots, offers its login and shows its shell, as in a run
    // before the script.
    void bringUp();

    std::unique_ptr<SerialBench> bench;
};

void tst_BoardRestart::init()
{
    bench.reset(new SerialBench);
    if (!bench->isReady())
        QSKIP("no pseudo-terminal available");
}

void tst_BoardRestart::cleanup()
{
    bench.reset();
}

void tst_BoardRestart::bringUp()
{
    if (!bench->panel()->isSerialPortOpen())
        QVERIFY(bench->openPort());
    bench->board().write(cBootLog + cLogin);
    QTRY_VERIFY_WITH_TIMEOUT(bench->consolePane().endsWith(QString::fromUtf8(cLogin)), 5000);
    bench->board().write("root\r\nLast login: never\r\n" + cShell);
    QTRY_VERIFY_WITH_TIMEOUT(bench->consolePane().endsWith(QString::fromUtf8(cShell.mid(2))), 5000);
    QVERIFY(!bench->panel()->serialConsole().boardRestarted());
}

void tst_BoardRestart::signsTable_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("sign");

    // The banners of the board's boot log, each of its stage. A running
    // board prints the same lines (dmesg, its boot loader's version): a
    // banner is no restart, only the boot in order is (tcRestartWatch).
    QTest::newRow("boot loader SPL") << "U-Boot SPL 2019.04 (Mar 02 2023 - 10:12:44 +0000)" << int(eLoader);
    QTest::newRow("boot loader TPL") << "U-Boot TPL 2021.04 (Apr 12 2021 - 09:30:00 +0000)" << int(eLoader);
    QTest::newRow("boot loader proper") << "U-Boot 2019.04-00012-gabc (Mar 02 2023 - 10:12:44 +0000)" << int(eLoader);
    QTest::newRow("kernel handed over") << "Starting kernel ..." << int(eLoader);
    QTest::newRow("kernel starts") << "[    0.000000] Booting Linux on physical CPU 0x0" << int(eKernel);
    QTest::newRow("kernel version")
        << "[    0.000000] Linux version 4.19.0 (oe-user@oe-host) #1 SMP PREEMPT" << int(eKernel);
    QTest::newRow("init starts") << "INIT: version 2.88 booting" << int(eInit);
    QTest::newRow("kernel restarts") << "[   42.318227] reboot: Restarting system" << int(eReset);
    QTest::newRow("kernel restarts after days") << "[123456.000001] reboot: Restarting system" << int(eReset);
    // A UART coming up spoils the start of a line with bytes that are no text.
    QTest::newRow("boot loader after line noise")
        << QString::fromUtf8("\xf8\xff\x1c\xe0U-Boot SPL 2019.04 (Mar 02 2023 - 10:12:44 +0000)") << int(eLoader);
    QTest::newRow("kernel handed over after line noise") << QString::fromUtf8("\xfe\x80" "a#Starting kernel ...")
                                                         << int(eLoader);
    // Prompts: the login prompt whole, the shell's at the start of the line.
    QTest::newRow("login prompt") << "usb3board login: " << int(eLoginPrompt);
    QTest::newRow("login prompt, no blank") << "usb3board login:" << int(eLoginPrompt);
    QTest::newRow("login prompt, dotted host") << "cam-07.line2 login: " << int(eLoginPrompt);
    QTest::newRow("shell prompt") << "root@usb3board:~# " << int(eShellPrompt);
    QTest::newRow("shell prompt with a command")
        << "root@usb3board:/home/root/io_test_fixture# ./run_usb3_test.sh" << int(eShellPrompt);
    // Lines that must not trip it: a sign inside a longer line, the boot
    // log's lines that a running system prints too, near misses.
    QTest::newRow("tagged line quoting a banner") << "TESTFIXTURE:Starting kernel ..." << int(eNoSign);
    QTest::newRow("banner with text after it") << "Starting kernel ... done" << int(eNoSign);
    QTest::newRow("banner after a blank") << " Starting kernel ..." << int(eNoSign);
    QTest::newRow("banner after a carriage return") << "\rStarting kernel ..." << int(eNoSign);
    QTest::newRow("quoted boot loader") << "echo U-Boot SPL 2019.04 (Mar 02 2023 - 10:12:44 +0000)" << int(eNoSign);
    QTest::newRow("boot loader without its version") << "U-Boot environment checked" << int(eNoSign);
    QTest::newRow("kernel message at run time")
        << "[  120.004512] usb 1-1: new high-speed USB device number 3 using dwc2" << int(eNoSign);
    QTest::newRow("kernel line without its stamp") << "reboot: Restarting system" << int(eNoSign);
    QTest::newRow("kernel halts") << "[   42.318227] reboot: System halted" << int(eNoSign);
    QTest::newRow("service restarted") << "Starting syslogd/klogd: done" << int(eNoSign);
    QTest::newRow("init changes runlevel") << "INIT: Switching to runlevel: 0" << int(eNoSign);
    QTest::newRow("last login") << "Last login: never" << int(eNoSign);
    QTest::newRow("a word before login") << "ssh login: ok" << int(eNoSign);
    QTest::newRow("login prompt with the name typed") << "usb3board login: root" << int(eNoSign);
    QTest::newRow("login prompt after a blank") << " usb3board login: " << int(eNoSign);
    QTest::newRow("prompt quoted") << "TESTFIXTURE:root@usb3board:~# " << int(eNoSign);
    QTest::newRow("too long for a sign") << "Starting kernel ..." + QString(200, ' ') << int(eNoSign);
    QTest::newRow("boot loader in the environment")
        << "ver=U-Boot 2019.04 (Mar 02 2023 - 10:12:44 +0000)" << int(eNoSign);
    QTest::newRow("kernel line with its log level") << "<6>[    0.000000] Booting Linux on physical CPU 0x0"
                                                    << int(eNoSign);
    QTest::newRow("kernel line, clock time") << "[Thu Mar  2 10:12:44 2023] Booting Linux on physical CPU 0x0"
                                             << int(eNoSign);
    QTest::newRow("kernel line from the journal")
        << "Mar 02 10:12:44 usb3board kernel: Booting Linux on physical CPU 0x0" << int(eNoSign);
    QTest::newRow("init reloads") << "INIT: version 2.88 reloading" << int(eNoSign);
    QTest::newRow("banner after noise, with text after it")
        << QString::fromUtf8("\xf8\xffStarting kernel ... done") << int(eNoSign);
}

void tst_BoardRestart::signsTable()
{
    QFETCH(QString, line);
    QFETCH(int, sign);
    const QMap<int, tcRestartSigns::teStage> stages = {{eReset, tcRestartSigns::eResetStage},
                                                       {eLoader, tcRestartSigns::eLoaderStage},
                                                       {eKernel, tcRestartSigns::eKernelStage},
                                                       {eInit, tcRestartSigns::eInitStage}};
    QCOMPARE(tcRestartSigns::stageOf(line), stages.value(sign, tcRestartSigns::eNoStage));
    QCOMPARE(tcRestartSigns::isLoginPrompt(line), sign == eLoginPrompt);
    QCOMPARE(tcRestartSigns::isShellPrompt(line), sign == eShellPrompt);
}

void tst_BoardRestart::restartEndsTheStepAtOnce_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("restart");

    const QList<QPair<const char*, int>> steps = {{"prompt wait", ePromptWait},
                                                  {"shutdown's prompt wait", eShutdownPromptWait},
                                                  {"halt wait", eHaltWait},
                                                  {"script listener", eListener},
                                                  {"script launch", eScript}};
    QTest::addColumn<QStringList>("quoted");

    const QString spl = "U-Boot SPL 2019.04 (Mar 02 2023 - 10:12:44 +0000)";
    const QString kernel = "[    0.000000] Booting Linux on physical CPU 0x0";
    const QString init = "INIT: version 2.88 booting";
    const QString login = "usb3board login:";
    for (const auto& step : steps) {
        // Named at init: the kernel said it restarts.
        QTest::addRow("%s, kernel restarts", step.first)
            << step.second << cRestartLine + cBootLog + cLogin
            << QStringList{QString(cRestartLine.trimmed()), spl, kernel, init};
        // The boot loader's first line joins the shell prompt the reset cut
        // short: its hand-over to the kernel still shows the boot.
        QTest::addRow("%s, reset into the boot log", step.first)
            << step.second << cBootLog + cLogin << QStringList{"Starting kernel ...", kernel, init, login};
        QTest::addRow("%s, boot log cut over reads", step.first)
            << step.second << "\r\n" + cBootLog.left(cBootLog.indexOf("Starting ker") + 12)
            << QStringList{spl, kernel, init, login};
    }
}

// The step ends on the boot seen again, with the restart's code as the run's
// fatal error, once (the inner steps of the launch too), and the status log
// quotes the lines that showed it; no time-out is waited out, and the
// listener does not try to interrupt a script that is gone.
void tst_BoardRestart::restartEndsTheStepAtOnce()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, restart);
    QFETCH(QStringList, quoted);
    const std::unique_ptr<tcTestStep> step(makeStep(bench->panel(), kind));
    QSignalSpy results(step.get(), &tcTestStep::logResult);
    // The launch restarts the board with its "cd" line, while it waits for
    // the prompt; the other steps once they have begun to wait.
    if (kind == eScript)
        bench->replyOn("cd /home/root/io_test_fixture\n", restart);
    else
        bench->writeOnAnnouncement(step.get(), restart);
    // The rest of a line cut over reads follows in a read of its own: the
    // banner's, then the login prompt's.
    PtyBoard* pty = &bench->board();
    connect(bench->panel(), &tcTestFixtureControlWidget::receivedSerialData, this, [pty](const QByteArray& data) {
        if (data.endsWith("Starting ker"))
            pty->write(cBootLog.mid(cBootLog.indexOf("Starting ker") + 12) + "usb3board lo");
        else if (data.endsWith("usb3board lo"))
            pty->write("gin: ");
    });
    teTestResult result = eNone;
    bool stopped = false;
    QString statusAfterStep;
    QVERIFY(bench->runInsideRun([&] {
        bringUp();
        bench->board().clearReceived();
        result = step->runTest();
        stopped = bench->panel()->isStopping();
        statusAfterStep = bench->statusLog();
    }));

    QCOMPARE(result, eFail);
    QVERIFY(stopped);
    QCOMPARE(bench->panel()->failureList(), QStringList{cRestartedText});
    if (kind != eScript) {
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.at(0).at(0).value<teTestResult>(), eFail);
    }
    QVERIFY2(statusAfterStep.endsWith(cQuoteHead + "\n    " + quoted.join("\n    ") + "\n"),
             qPrintable(statusAfterStep));
    QCOMPARE(statusAfterStep.count(cQuoteHead), 1);
    QVERIFY(!statusAfterStep.contains("Timed out"));
    QVERIFY2(bench->dialogs().seen().isEmpty(), qPrintable(bench->dialogs().seen().join(", ")));
    if (kind == eListener)
        QVERIFY(!bench->board().received().contains('\x03'));
    if (kind == eScript)
        QVERIFY(!bench->board().received().contains("./run_usb3_test.sh"));
}

void tst_BoardRestart::scriptOutputIsNoRestart_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::newRow("banners quoted by the script")
        << QByteArray("TESTFIXTURE:Starting kernel ...\r\necho U-Boot SPL 2019.04 (Mar 02 2023 - 10:12:44 +0000)\r\n"
                      "Starting kernel ... done\r\n");
    QTest::newRow("kernel and service messages of a running board")
        << QByteArray("[  120.004512] usb 1-1: new high-speed USB device number 3 using dwc2\r\n"
                      "Starting syslogd/klogd: done\r\n");
    QTest::newRow("login words in a line") << QByteArray("ssh login: ok\r\nLast login: never\r\n");
    // Each was once taken for a restart on its own.
    QTest::newRow("the kernel's first lines, as dmesg prints them")
        << QByteArray("[    0.000000] Booting Linux on physical CPU 0x0\r\n"
                      "[    0.000000] Linux version 4.19.0 (oe-user@oe-host) #1 SMP PREEMPT\r\n");
    QTest::newRow("the boot loader's version") << QByteArray("U-Boot SPL 2019.04 (Mar 02 2023 - 10:12:44 +0000)\r\n");
    QTest::newRow("the last boot's restart, as the kernel kept it")
        << QByteArray("[   42.318227] reboot: Restarting system\r\n");
    QTest::newRow("init's banner from a kept boot log") << QByteArray("INIT: version 2.88 booting\r\n");
}

// The script's own lines that quote a sign, or the lines of a running
// system, leave the listener serving the script (the full table is
// tst_restartscript's).
void tst_BoardRestart::scriptOutputIsNoRestart()
{
    QFETCH(QByteArray, output);
    bringUp();
    tcTestListen listener(bench->panel(), cTag, cLongMs);
    bench->writeOnAnnouncement(&listener, output + "TESTFIXTURE:FINISH:SUCCESS\r\n");
    QCOMPARE(listener.runTest(), ePass);
    QVERIFY(bench->panel()->failureList().isEmpty());
    QVERIFY(!bench->panel()->serialConsole().boardRestarted());
}

// The boot wait is there for the boot: banners before the login prompt,
// and even a restart seen earlier, do not end it. Once it passed, the board
// is up anew: its shell serves the next steps, and a restart after that is
// seen again.
void tst_BoardRestart::bootWaitExpectsTheBoot()
{
    bringUp();
    bench->board().write(cRestartLine + cBootLog);
    QTRY_VERIFY_WITH_TIMEOUT(bench->panel()->serialConsole().boardRestarted(), 5000);
    std::unique_ptr<tcTestWait> wait(newWaitForLogin(bench->panel(), cLongMs, false, 0));
    bench->writeOnAnnouncement(wait.get(), cBootLog + cLogin);
    QCOMPARE(wait->runTest(), ePass);
    QVERIFY(bench->panel()->failureList().isEmpty());
    QVERIFY(!bench->panel()->serialConsole().boardRestarted());

    std::unique_ptr<tcTestWait> prompt(newWaitForPrompt(bench->panel(), cLongMs, true, 1000));
    bench->writeOnAnnouncement(prompt.get(), "root\r\nLast login: never\r\n" + cShell);
    QCOMPARE(prompt->runTest(), ePass);
    QVERIFY(bench->panel()->failureList().isEmpty());

    bench->board().write("\r\n[   43.000001] reboot: Restarting system\r\n" + cBootLog);
    QTRY_VERIFY_WITH_TIMEOUT(bench->panel()->serialConsole().boardRestarted(), 5000);
}

// The board restarted while no step listened (the camera steps, say): the
// next step that expects the shell ends at once.
void tst_BoardRestart::restartBeforeTheStepEndsItAtOnce()
{
    bringUp();
    bench->board().write("\r\n" + cBootLog + cLogin);
    QTRY_VERIFY_WITH_TIMEOUT(bench->panel()->serialConsole().boardRestarted(), 5000);
    const QStringList quoted = {"U-Boot SPL 2019.04 (Mar 02 2023 - 10:12:44 +0000)",
                                "[    0.000000] Booting Linux on physical CPU 0x0", "INIT: version 2.88 booting",
                                "usb3board login:"};
    QCOMPARE(bench->panel()->serialConsole().restartLines(), quoted);
    std::unique_ptr<tcTestWait> wait(newWaitForPrompt(bench->panel(), cLongMs, true, 1000));
    QCOMPARE(wait->runTest(), eFail);
    QCOMPARE(bench->panel()->failureList(), QStringList{cRestartedText});
    QVERIFY2(bench->statusLog().endsWith(cQuoteHead + "\n    " + quoted.join("\n    ") + "\n"),
             qPrintable(bench->statusLog()));
    // The next step that fails on it does not quote it again.
    std::unique_ptr<tcTestWait> next(newWaitForPrompt(bench->panel(), cLongMs, true, 1000));
    QCOMPARE(next->runTest(), eFail);
    QVERIFY2(bench->statusLog().endsWith(cQuoteHead + "\n    " + quoted.join("\n    ") + "\n"
                                         + "* Waiting up to 20 seconds for the command prompt.\n----> Fail\n"),
             qPrintable(bench->statusLog()));
}

// The script's question and the board's restart in one read: the script is
// gone, so the operator is not asked and no answer is typed into the board
// as it boots.
void tst_BoardRestart::noQuestionForAScriptThatRestarted()
{
    bringUp();
    bench->board().clearReceived();
    tcTestListen listener(bench->panel(), cTag, cLongMs);
    bench->writeOnAnnouncement(&listener, "./run_usb3_test.sh\r\nTESTFIXTURE:RESPOND:Is the green status LED on?\r\n"
                                              + cRestartLine.mid(2) + cBootLog);
    QCOMPARE(listener.runTest(), eFail);
    QCOMPARE(bench->panel()->failureList(), QStringList{cRestartedText});
    QVERIFY2(bench->dialogs().seen().isEmpty(), qPrintable(bench->dialogs().seen().join(", ")));
    QTest::qWait(100);
    QCOMPARE(bench->board().received(), QByteArray());
}

QTEST_MAIN(tst_BoardRestart)
#include "tst_boardrestart.moc"
