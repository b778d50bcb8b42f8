// The console steps: waits, line writers and the factories,
// against a board on a real pseudo-terminal.
#include "controller/tctestfixturecontrolwidget.h"
#include "serialbench.h"
#include "steps/stepfactories.h"
#include "steps/tctestwait.h"
#include "steps/tctestwriteline.h"
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {
// Same regular expression the prompt factory reports as its pattern (the "prompt" row below
// expects "root@.*#"), so rows that build a tcTestWait by hand wait for the same thing.
const QString cPrompt = QStringLiteral("root@.*#");

// Selector for makeWait; the data rows store it as int because their columns are declared as int.
enum teKind { eLogin, ePrompt, eHalt };

// Maps a kind to its factory, always with no periodic break and a zero interval, so one int column
// can pick the login, prompt or halt wait. Any value other than eLogin or ePrompt yields the halt
// wait. The caller owns the returned step; every test here wraps it in a unique_ptr.
tcTestWait* makeWait(tcTestFixtureControlWidget* panel, int kind, int timeoutMs)
{
    switch (kind) {
    case eLogin:
        return newWaitForLogin(panel, timeoutMs, false, 0);
    case ePrompt:
        return newWaitForPrompt(panel, timeoutMs, false, 0);
    default:
        return newWaitForHalt(panel, timeoutMs, false, 0);
    }
}
} // namespace

// Every test gets its own SerialBench with a board on a pseudo-terminal, and most open the port
// first; tests that need a run's stop flag go through runInsideRun instead.
class tst_SerialWait : public QObject
{
    Q_OBJECT

private slots:
    // Builds a fresh bench and skips the test when no pseudo-terminal can be had, so no board
    // output, status log or failure list carries over from an earlier test.
    void init();
    void cleanup();

    void factoriesBuildTheProductionSteps_data();
    void factoriesBuildTheProductionSteps();
    void announcementText_data();
    void announcementText();
    void passesOnMatch();
    void timesOutWithItsError_data();
    void timesOutWithItsError();
    void chunkAndLineMode_data();
    void chunkAndLineMode();
    void matchesAcrossReads_data();
    void matchesAcrossReads();
    void textBeforeTheWaitDoesNotCount();
    void sendsInterruptsPeriodically();
    void sendsNoInterruptsWithoutPeriodicBreak();
    void interruptsStopAtTheMatch();
    void delayWithoutPatternIgnoresTheConsole();
    void setsCameraBooted_data();
    void setsCameraBooted();
    void runsAgainFromAClearState();
    void stopFlagEndsTheWait();
    void ignoreCancelKeepsWaiting_data();
    void ignoreCancelKeepsWaiting();
    void writeLineSendsTheLine();
    void negativeTimeOutStillEnds();

private:
    std::unique_ptr<SerialBench> bench;
};

void tst_SerialWait::init()
{
    bench.reset(new SerialBench);
    if (!bench->isReady())
        QSKIP("no pseudo-terminal available");
}

void tst_SerialWait::cleanup()
{
    // Drops the bench after each test, before the next init builds another.
    bench.reset();
}

void tst_SerialWait::factoriesBuildTheProductionSteps_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("lineMode");
    QTest::addColumn<bool>("fatal");

    // Only the login wait is fatal on error and only the halt wait works in line mode; the
    // description is the phrase used in announcements and time-out errors.
    QTest::newRow("login") << int(eLogin) << "login:" << "Linux to boot" << false << true;
    QTest::newRow("prompt") << int(ePrompt) << "root@.*#" << "the command prompt" << false << false;
    QTest::newRow("halt") << int(eHalt) << "System halted" << "the system to shut down" << true << false;
}

void tst_SerialWait::factoriesBuildTheProductionSteps()
{
    QFETCH(int, kind);
    QFETCH(QString, pattern);
    QFETCH(QString, description);
    QFETCH(bool, lineMode);
    QFETCH(bool, fatal);

    // 1234 is an arbitrary time-out, checked to pass through the factory unchanged.
    std::unique_ptr<tcTestWait> wait(makeWait(bench->panel(), kind, 1234));
    QCOMPARE(wait->pattern(), pattern);
    QCOMPARE(wait->waitDescription(), description);
    QCOMPARE(wait->isLineMode(), lineMode);
    QCOMPARE(wait->isFatalOnError(), fatal);
    QCOMPARE(wait->timeoutMs(), 1234);
    // A factory step has no name until setName gives it one, as passesOnMatch does.
    QCOMPARE(wait->stepName(), QString());
    QVERIFY(!wait->ignoresCancel());

    // With the periodic flag true the interval is kept; sendsNoInterruptsWithoutPeriodicBreak
    // shows that a nonzero interval with the flag false turns nothing on.
    std::unique_ptr<tcTestWait> periodic(newWaitForPrompt(bench->panel(), 5000, true, 1000));
    QVERIFY(periodic->hasPeriodicBreak());
    QCOMPARE(periodic->breakIntervalMs(), 1000);

    // The login writer sends "root" and has an empty pattern, so it waits for no reply.
    std::unique_ptr<tcTestWriteLine> login(newLoginAsRoot(bench->panel()));
    QCOMPARE(login->lineText(), QString("root"));
    QCOMPARE(login->pattern(), QString());
}

// The announcement gives the time-out in seconds with no trailing zeros: 1500 ms reads "1.5", 250
// ms "0.25", and 1234567 ms is rounded to six significant digits as "1234.57". Exactly one second
// takes "second". An empty pattern makes the step a plain delay, worded "Waiting N seconds"
// without "up to".
void tst_SerialWait::announcementText_data()
{
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");

    QTest::newRow("boot-up wait") << 35000 << "login:" << "Waiting up to 35 seconds for X.";
    QTest::newRow("exactly one second") << 1000 << cPrompt << "Waiting up to 1 second for X.";
    QTest::newRow("one and a half") << 1500 << cPrompt << "Waiting up to 1.5 seconds for X.";
    QTest::newRow("a quarter") << 250 << cPrompt << "Waiting up to 0.25 seconds for X.";
    QTest::newRow("six significant digits") << 1234567 << cPrompt << "Waiting up to 1234.57 seconds for X.";
    QTest::newRow("zero") << 0 << cPrompt << "Waiting up to 0 seconds for X.";
    QTest::newRow("delay of one second") << 1000 << "" << "Waiting 1 second for X.";
    QTest::newRow("delay of two seconds") << 2000 << "" << "Waiting 2 seconds for X.";
}

void tst_SerialWait::announcementText()
{
    QFETCH(int, timeoutMs);
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    // The description is always "X", so the expected text changes only with the time-out and the
    // pattern.
    tcTestWait wait(bench->panel(), timeoutMs, "X", pattern, false, 0, false);
    QCOMPARE(wait.announcement(), text);
}

void tst_SerialWait::passesOnMatch()
{
    QVERIFY(bench->openPort());
    std::unique_ptr<tcTestWait> wait(newWaitForLogin(bench->panel(), 5000, false, 0));
    wait->setName("Boot-up and Login");
    QStringList events;
    connect(wait.get(), &tcTestStep::logResult, this, [&](teTestResult r) { events << QString("result %1").arg(r); });
    connect(wait.get(), &tcTestWait::setCameraBooted, this, [&](bool b) { events << QString("booted %1").arg(b); });
    // The board's text is written once the wait has announced itself, so it arrives while the wait
    // is listening.
    bench->writeOnAnnouncement(wait.get(), "Poky (Yocto Project)\r\n\r\nboard login: ");

    QCOMPARE(wait->runTest(), ePass);
    // The result is logged before the booted flag is emitted; ePass prints as 0 here.
    QCOMPARE(events, (QStringList{"result 0", "booted 1"}));
    // A named step opens the status log with a box: "+" and 79 dashes, "| " and the name, the same
    // rule again, then a blank line, the announcement and the result line.
    QCOMPARE(bench->statusLog(), "\n+" + QString(79, '-') + "\n| Boot-up and Login\n+" + QString(79, '-')
                                     + "\n\n* Waiting up to 5 seconds for Linux to boot.\n----> Pass\n");
    QVERIFY(bench->panel()->failureList().isEmpty());
    QVERIFY(bench->panel()->isCameraBooted());
    // The text the wait took in is kept as a single string, CR LFs included.
    QCOMPARE(wait->receivedInputs(), QStringList{"Poky (Yocto Project)\r\n\r\nboard login: "});
    // The match flag is cleared by the time runTest returns; runsAgainFromAClearState depends on
    // this.
    QVERIFY(!wait->hasMatched());
}

// Each error reads "ERR0-1 Timed out waiting for <description> (regex: <pattern>)", and its fatal
// flag is the step's own isFatalOnError.
void tst_SerialWait::timesOutWithItsError_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("fatal");

    QTest::newRow("login, fatal") << int(eLogin) << "ERR0-1 Timed out waiting for Linux to boot (regex: login:)"
                                  << true;
    QTest::newRow("prompt") << int(ePrompt) << "ERR0-1 Timed out waiting for the command prompt (regex: root@.*#)"
                            << false;
    QTest::newRow("halt") << int(eHalt) << "ERR0-1 Timed out waiting for the system to shut down (regex: System halted)"
                          << false;
}

void tst_SerialWait::timesOutWithItsError()
{
    QFETCH(int, kind);
    QFETCH(QString, error);
    QFETCH(bool, fatal);
    QVERIFY(bench->openPort());
    // Starting from not booted means any booted signal sent on failure would show in the spy.
    bench->panel()->setCameraBooted(false);
    std::unique_ptr<tcTestWait> wait(makeWait(bench->panel(), kind, 200));
    QSignalSpy errors(wait.get(), &tcTestStep::testError);
    QSignalSpy booted(wait.get(), &tcTestWait::setCameraBooted);
    // "board log" holds "log" but not "login:", and none of the three patterns match it, so every
    // row times out.
    bench->writeOnAnnouncement(wait.get(), "board log");

    // The 200 ms time-out keeps the three failing runs short.
    QCOMPARE(wait->runTest(), eFail);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), error);
    // The second argument of testError says whether the error is fatal.
    QCOMPARE(errors.at(0).at(1).toBool(), fatal);
    QCOMPARE(bench->panel()->failureList(), QStringList{error});
    // This wait has no name, so its log is just the announcement and the Fail line, with no header
    // box.
    QCOMPARE(bench->statusLog(), "* " + wait->announcement() + "\n----> Fail\n");
    QCOMPARE(booted.size(), 0);
}

void tst_SerialWait::chunkAndLineMode_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("lineMode");
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<int>("result");

    // In chunk mode the wait matches as soon as the text read so far holds the pattern;
    // "root@board:~# " passes with no line feed at all.
    QTest::newRow("chunk, pattern in one read") << "login:" << false << QByteArray("board login: ") << QByteArray()
                                                << int(ePass);
    QTest::newRow("chunk, pattern split over two reads")
        << "login:" << false << QByteArray("board log") << QByteArray("in: ") << int(ePass);
    QTest::newRow("chunk, pattern only in the earlier read of another wait")
        << "login:" << false << QByteArray("board log") << QByteArray("out: ") << int(eFail);
    QTest::newRow("chunk, no line feed needed") << "root@.*#" << false << QByteArray("root@board:~# ") << QByteArray()
                                                << int(ePass);
    // In line mode the text is tested once a line ends: "System ha" and "lted\r\n" match when the
    // CR LF arrives, while the same text with no line ending times out.
    QTest::newRow("line, pattern split over two reads")
        << "System halted" << true << QByteArray("reboot: System ha") << QByteArray("lted\r\n") << int(ePass);
    QTest::newRow("line, never ended") << "System halted" << true << QByteArray("reboot: System halted")
                                       << QByteArray() << int(eFail);
}

void tst_SerialWait::chunkAndLineMode()
{
    QFETCH(QString, pattern);
    QFETCH(bool, lineMode);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(int, result);
    QVERIFY(bench->openPort());
    // A wait that should pass has all the time it needs; one that should
    // fail ends soon.
    tcTestWait wait(bench->panel(), result == ePass ? 5000 : 400, "X", pattern, false, 0, lineMode);
    bench->writeOnAnnouncement(&wait, first);
    // The second part goes out only after the panel has read the first, so
    // the two arrive in separate reads.
    PtyBoard* pty = &bench->board();
    // The lambda holds a pointer to the board, since the bench outlives this connection for the
    // test.
    connect(bench->panel(), &tcTestFixtureControlWidget::receivedSerialData, this,
            [pty, first, second](const QByteArray& data) {
                // The second part is written when a single read brings exactly the first part; an
                // empty second part means nothing more is sent.
                if (data == first && !second.isEmpty())
                    pty->write(second);
            });

    // The result is cast to int to compare with the int data column.
    QCOMPARE(int(wait.runTest()), result);
}

using tByteList = QList<QByteArray>;

namespace {
// The pattern's text cut at every position into two reads, after some
// output that does not match.
void addEveryCut(const char* label, const QString& pattern, const QByteArray& text)
{
    // For text of n bytes this adds n-1 rows, cut after 1 to n-1 bytes; "login:" gives five rows.
    // The first read also carries "boot log\r\n", which matches neither pattern.
    for (int cut = 1; cut < text.size(); ++cut) {
        QTest::addRow("%s cut after %d of %d", label, cut, int(text.size()))
            << pattern << tByteList{"boot log\r\n" + text.left(cut), text.mid(cut)};
    }
}

// Splits the bytes into one-byte reads, so "ab" becomes {"a", "b"}.
tByteList oneBytePerRead(const QByteArray& bytes)
{
    tByteList reads;
    for (char byte : bytes)
        reads << QByteArray(1, byte);
    return reads;
}
} // namespace

void tst_SerialWait::matchesAcrossReads_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<tByteList>("reads");

    addEveryCut("login", "login:", "login:");
    addEveryCut("prompt", "root@.*#", "root@usb3board:~# ");
    QTest::newRow("prompt over three reads")
        << "root@.*#" << tByteList{"\r\nroot@usb3b", "oard:/home/ro", "ot/io_test_fixture# "};
    // A character cut between reads, just before the pattern and in it.
    QTest::newRow("cut two-byte character before the pattern")
        << QString::fromUtf8("\xc2\xb0login:") << tByteList{"23 \xc2", "\xb0lo", "gin:"};
    // The euro sign's three bytes come in three reads of their own, ahead of the rest of the
    // pattern.
    QTest::newRow("cut three-byte character before the pattern")
        << QString::fromUtf8("\xe2\x82\xac root@.*#") << tByteList{"\xe2", "\x82", "\xac root@b:~", "# "};
    // The trailing space follows the colon that completes "login:", so the match comes one read
    // before the list ends.
    QTest::newRow("boot wait, login prompt one byte per read")
        << "login:" << oneBytePerRead("Poky (Yocto Project)\r\n\r\nusb3board login: ");
}

void tst_SerialWait::matchesAcrossReads()
{
    QFETCH(QString, pattern);
    QFETCH(tByteList, reads);
    // The wait must end on the read that completes the first match of the
    // text as a whole, and keep the text up to that read.
    int needed = 0;
    QByteArray upToMatch;
    // Finds the expected end on the test side: for "login:" cut after 2 of 6, the reads are "boot
    // log\r\nlo" and "gin:", so needed is 2 and upToMatch is both joined.
    while (!QRegularExpression(pattern).match(QString::fromUtf8(upToMatch)).hasMatch())
        upToMatch += reads.at(needed++);

    QVERIFY(bench->openPort());
    tcTestWait wait(bench->panel(), 10000, "X", pattern, false, 0, false);
    QSignalSpy booted(&wait, &tcTestWait::setCameraBooted);
    QSignalSpy chunks(bench->panel(), &tcTestFixtureControlWidget::receivedSerialData);
    bench->writeOnAnnouncement(&wait, reads.first());
    // Each piece goes out only once the panel has read all before it, so
    // every piece is a read of its own.
    PtyBoard* pty = &bench->board();
    // The counters are shared_ptrs so the lambda's copies update the same values; sent starts at 1
    // because writeOnAnnouncement sends the first piece.
    auto sent = std::make_shared<int>(1);
    auto sentBytes = std::make_shared<int>(reads.first().size());
    auto readBytes = std::make_shared<int>(0);
    connect(bench->panel(), &tcTestFixtureControlWidget::receivedSerialData, this,
            [pty, reads, sent, sentBytes, readBytes](const QByteArray& data) {
                *readBytes += data.size();
                // The next piece goes out only once the panel has read every byte sent so far,
                // counted in bytes because one piece may come in more than one read.
                if (*readBytes == *sentBytes && *sent < reads.size()) {
                    *sentBytes += reads.at(*sent).size();
                    pty->write(reads.at((*sent)++));
                }
            });

    QCOMPARE(wait.runTest(), ePass);
    // A chunk count equal to needed shows the wait stopped at the completing read and no further
    // piece was sent.
    QCOMPARE(chunks.size(), needed);
    QCOMPARE(wait.receivedInputs(), QStringList{QString::fromUtf8(upToMatch)});
    // Only a wait on tcTestWait::cLoginPattern emits setCameraBooted here, once.
    QCOMPARE(booted.size(), pattern == tcTestWait::cLoginPattern ? 1 : 0);
    QVERIFY(bench->panel()->failureList().isEmpty());
}

void tst_SerialWait::textBeforeTheWaitDoesNotCount()
{
    QVERIFY(bench->openPort());
    // "log" arrives before the wait listens, "in:" after: no match.
    bench->board().write("board log");
    // Waiting for the pane proves the panel read "board log" before the wait was built.
    QTRY_VERIFY_WITH_TIMEOUT(bench->consolePane().endsWith("board log"), 5000);
    tcTestWait wait(bench->panel(), 400, "X", "login:", false, 0, false);
    bench->writeOnAnnouncement(&wait, "in: ");
    QCOMPARE(wait.runTest(), eFail);
    // Nor does text that an earlier run of the same wait saw.
    tcTestWait again(bench->panel(), 400, "X", "login:", false, 0, false);
    // This run sees "board log" and fails; the next run of the same wait sees only "in: ", so the
    // earlier text is not kept for it.
    bench->writeOnAnnouncement(&again, "board log");
    QCOMPARE(again.runTest(), eFail);
    bench->writeOnAnnouncement(&again, "in: ");
    QCOMPARE(again.runTest(), eFail);
}

void tst_SerialWait::sendsInterruptsPeriodically()
{
    QVERIFY(bench->openPort());
    // A 650 ms time-out with a 100 ms break interval; no prompt ever comes, so the wait fails
    // after sending several interrupts.
    tcTestWait wait(bench->panel(), 650, "X", cPrompt, true, 100, false);
    QCOMPARE(wait.runTest(), eFail);

    QVERIFY(bench->board().waitForReceived(cInterruptLine + cInterruptLine));
    const QByteArray wire = bench->board().received();
    // Everything the board received is whole interrupt lines, one after another.
    QCOMPARE(wire, cInterruptLine.repeated(wire.size() / cInterruptLine.size()));
    // The break timer stopped with the wait.
    const int count = wire.count(cInterruptLine);
    // If the break timer still ran, further interrupt lines would arrive during this pause.
    QTest::qWait(300);
    QCOMPARE(bench->board().received().count(cInterruptLine), count);
}

void tst_SerialWait::sendsNoInterruptsWithoutPeriodicBreak()
{
    QVERIFY(bench->openPort());
    // The 100000 interval has no effect with the periodic flag false.
    std::unique_ptr<tcTestWait> wait(newWaitForHalt(bench->panel(), 300, false, 100000));
    QVERIFY(!wait->hasPeriodicBreak());
    QCOMPARE(wait->runTest(), eFail);
    bench->panel()->serialWriteLine("END");
    // "END" marks the end: receiving exactly "END\n" proves no interrupt went out before it.
    QVERIFY(bench->board().waitForReceived("END\n"));
    QCOMPARE(bench->board().received(), QByteArray("END\n"));
}

void tst_SerialWait::interruptsStopAtTheMatch()
{
    QVERIFY(bench->openPort());
    // The board answers its first interrupt with the shell prompt.
    bench->replyOn(cInterruptLine, cShellPrompt);
    // The 100 ms interval makes the first interrupt draw the prompt that ends the wait.
    std::unique_ptr<tcTestWait> wait(newWaitForPrompt(bench->panel(), 5000, true, 100));
    QCOMPARE(wait->runTest(), ePass);
    QTest::qWait(300);
    // After the match and 300 ms more, the board has had exactly one interrupt line.
    QCOMPARE(bench->board().received(), cInterruptLine);
}

void tst_SerialWait::delayWithoutPatternIgnoresTheConsole()
{
    QVERIFY(bench->openPort());
    // An empty pattern makes this a 150 ms delay, announced as "0.15 seconds".
    tcTestWait wait(bench->panel(), 150, "a pause", QString(), false, 0, false);
    QSignalSpy errors(&wait, &tcTestStep::testError);
    bench->writeOnAnnouncement(&wait, "anything at all\n");
    // The delay passes even though the board writes during it, and it keeps none of that text.
    QCOMPARE(wait.runTest(), ePass);
    QCOMPARE(bench->statusLog(), QString("* Waiting 0.15 seconds for a pause.\n----> Pass\n"));
    QVERIFY(wait.receivedInputs().isEmpty());
    QCOMPARE(errors.size(), 0);
}

void tst_SerialWait::setsCameraBooted_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("board");
    QTest::addColumn<bool>("before");
    QTest::addColumn<QVariantList>("emitted");
    QTest::addColumn<bool>("after");

    // A login sets booted true and "System halted" sets it false; a prompt emits nothing and
    // leaves the state as it was, and a time-out emits nothing.
    QTest::newRow("login: seen") << int(eLogin) << QByteArray("board login: ") << false << QVariantList{true} << true;
    QTest::newRow("System halted seen") << int(eHalt) << QByteArray("reboot: System halted\n") << true
                                        << QVariantList{false} << false;
    QTest::newRow("prompt seen") << int(ePrompt) << QByteArray("root@board:~# ") << true << QVariantList{} << true;
    QTest::newRow("login time-out") << int(eLogin) << QByteArray("nothing") << false << QVariantList{} << false;
}

void tst_SerialWait::setsCameraBooted()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, board);
    QFETCH(bool, before);
    QFETCH(QVariantList, emitted);
    QFETCH(bool, after);
    QVERIFY(bench->openPort());
    bench->panel()->setCameraBooted(before);
    // Rows whose board text starts with "nothing" are the time-out rows and get 300 ms instead of
    // 5000.
    const bool matches = !board.startsWith("nothing");
    std::unique_ptr<tcTestWait> wait(makeWait(bench->panel(), kind, matches ? 5000 : 300));
    QSignalSpy booted(wait.get(), &tcTestWait::setCameraBooted);
    bench->writeOnAnnouncement(wait.get(), board);
    QCOMPARE(wait->runTest(), matches ? ePass : eFail);
    QVariantList got;
    // Collects the first argument of every setCameraBooted emission, in order.
    for (const QList<QVariant>& args : qAsConst(booted))
        got << args.at(0);
    QCOMPARE(got, emitted);
    // The panel's booted state ends up as the emitted value, or unchanged when nothing was
    // emitted.
    QCOMPARE(bench->panel()->isCameraBooted(), after);
}

void tst_SerialWait::runsAgainFromAClearState()
{
    QVERIFY(bench->openPort());
    std::unique_ptr<tcTestWait> wait(newWaitForPrompt(bench->panel(), 1000, false, 0));
    bench->writeOnAnnouncement(wait.get(), "root@board:~# ");
    QCOMPARE(wait->runTest(), ePass);
    QVERIFY(!wait->hasMatched());
    // Output between the runs is matched by no step.
    bench->board().write("root@board:~# ");
    // Two copies in the pane show the panel read the second one before the second run began.
    QTRY_COMPARE_WITH_TIMEOUT(bench->consolePane().count("root@board:~# "), 2, 5000);
    // The second run sees nothing new and times out after its 1000 ms.
    QCOMPARE(wait->runTest(), eFail);
    // Only this failure is listed; the first run's pass added none.
    QCOMPARE(bench->panel()->failureList(),
             QStringList{"ERR0-1 Timed out waiting for the command prompt (regex: root@.*#)"});
}

void tst_SerialWait::stopFlagEndsTheWait()
{
    // Start values differ from the expected ones, so a lambda that never ran cannot pass by
    // accident.
    teTestResult result = ePass;
    int errorCount = -1;
    // The stop is raised before the wait is built, inside a run.
    const bool ran = bench->runInsideRun([&] {
        QVERIFY(bench->raiseStop());
        std::unique_ptr<tcTestWait> wait(newWaitForLogin(bench->panel(), 35000, true, 10000));
        QSignalSpy errors(wait.get(), &tcTestStep::testError);
        result = wait->runTest();
        errorCount = errors.size();
    });
    QVERIFY(ran);
    // With a stop raised the 35 s wait ends at once as eCancelled and emits no testError, even
    // with its periodic break set.
    QCOMPARE(result, eCancelled);
    QCOMPARE(errorCount, 0);
    QVERIFY(bench->statusLog().contains("* Waiting up to 35 seconds for Linux to boot.\n----> Cancelled\n"));
    // The first entry in the failure list is the stop's own, not the wait's.
    QCOMPARE(bench->panel()->failureList().first(), QString("ERR9-9 stop for the test"));
}

void tst_SerialWait::ignoreCancelKeepsWaiting_data()
{
    QTest::addColumn<QByteArray>("board");
    QTest::addColumn<int>("result");

    QTest::newRow("ends by match") << QByteArray("root@board:~# ") << int(ePass);
    QTest::newRow("ends by time-out") << QByteArray("silence") << int(eFail);
}

void tst_SerialWait::ignoreCancelKeepsWaiting()
{
    QFETCH(QByteArray, board);
    QFETCH(int, result);
    teTestResult got = eNone;
    const bool ran = bench->runInsideRun([&] {
        QVERIFY(bench->raiseStop());
        // With ignoreCancel set the raised stop does not end the wait; it ends by its match or its
        // time-out.
        std::unique_ptr<tcTestWait> wait(newWaitForPrompt(bench->panel(), result == ePass ? 5000 : 300, true, 100));
        wait->setIgnoreCancel(true);
        bench->writeOnAnnouncement(wait.get(), board);
        got = wait->runTest();
        // The stop stays raised after the wait returns.
        QVERIFY(bench->panel()->isStopping());
    });
    QVERIFY(ran);
    QCOMPARE(int(got), result);
    // Neither row logs a cancellation.
    QVERIFY(!bench->statusLog().contains("Cancelled"));
}

void tst_SerialWait::writeLineSendsTheLine()
{
    QVERIFY(bench->openPort());
    std::unique_ptr<tcTestWriteLine> login(newLoginAsRoot(bench->panel()));
    QSignalSpy results(login.get(), &tcTestStep::logResult);
    // A writer with an empty pattern returns eNone and logs no result.
    QCOMPARE(login->runTest(), eNone);
    QVERIFY(bench->board().waitForReceived("root\n"));
    QCOMPARE(bench->board().received(), QByteArray("root\n"));
    // The status log shows only the line it sent, in quotes.
    QCOMPARE(bench->statusLog(), QString("* Sending text to the camera via the serial port: 'root'\n"));
    QCOMPARE(results.size(), 0);
}

// Regression: a negative time-out never started the timer, so a wait for
// output that never came hung the run.
void tst_SerialWait::negativeTimeOutStillEnds()
{
    QVERIFY(bench->openPort());
    // Even with a time-out of -1 and no prompt ever coming, runTest returns eFail.
    tcTestWait wait(bench->panel(), -1, "X", cPrompt, false, 0, false);
    QCOMPARE(wait.runTest(), eFail);
}

QTEST_MAIN(tst_SerialWait)
#include "tst_serialwait.moc"
