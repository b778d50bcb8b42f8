// The restart guard through the real serial console on a pseudo-terminal,
// in the middle of a real script run (the launch, the listener serving the
// tagged protocol, an operator's answer): what a healthy board's script
// prints that looks like a boot never fails it, and each real restart is
// named with its code, at once, with the lines that showed it quoted in the
// status log.
#include "controller/tctestfixturecontrolwidget.h"
#include "restartsamples.h"
#include "serialbench.h"
#include "steps/stepfactories.h"
#include "steps/tctestscript.h"
#include "steps/tctestwait.h"
#include "testfixtureconstants.h"
#include <QMessageBox>
#include <QTest>
#include <memory>

using namespace tnRestartSamples;

namespace {
constexpr int cLongMs = 20000;
const QString cScriptPath = QStringLiteral("/home/root/io_test_fixture/run_usb3_test.sh");
const QString cRestartedText = QStringLiteral("ERR0-8 The board restarted during the test");
const QString cQuoteHead = QStringLiteral("* The console lines that showed the restart:");
const QString cQuestion = QStringLiteral("Is the green status LED on?");
const QByteArray cFolderPrompt = "root@usb3board:/home/root/io_test_fixture# ";
const QByteArray cCdLine = "cd /home/root/io_test_fixture\n";
const QByteArray cStartLine = "./run_usb3_test.sh\n";
const QByteArray cScriptStart = "./run_usb3_test.sh\r\nTest script version: 12\r\n"
                                "TESTFIXTURE:Supply rails within limits\r\n"
                                "TESTFIXTURE:RESPOND:Is the green status LED on?\r\n";
const QByteArray cAfterAnswer = "TESTFIXTURE:Status LED on\r\n";
const QList<int> cCuts = {0, 13};

// Writes pieces from the board one at a time, each once the panel has read
// every byte before it, so that each is a read of its own at least. Notes
// whether the board was known to have restarted once `mark` bytes were read.
class PieceFeeder : public QObject
{
public:
    PieceFeeder(tcTestFixtureControlWidget* panel, PtyBoard* board) : panel(panel), board(board)
    {
        connect(panel, &tcTestFixtureControlWidget::receivedSerialData, this, [this](const QByteArray& data) {
            read += data.size();
            if (started && !marked && read - start >= mark) {
                marked = true;
                restartedAtMark = this->panel->serialConsole().boardRestarted();
            }
            writeNext();
        });
    }
    void feed(const QList<QByteArray>& pieces, int markAt)
    {
        queue = pieces;
        start = read;
        written = read;
        mark = markAt;
        started = true;
        writeNext();
    }
    bool marked = false;
    bool restartedAtMark = false;

private:
    void writeNext()
    {
        if (!started || queue.isEmpty() || read < written)
            return;
        const QByteArray piece = queue.takeFirst();
        written += piece.size();
        board->write(piece);
    }

    tcTestFixtureControlWidget* panel;
    PtyBoard* board;
    QList<QByteArray> queue;
    qint64 read = 0;
    qint64 start = 0;
    qint64 written = 0;
    qint64 mark = 0;
    bool started = false;
};
} // namespace

class tst_RestartScript : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void lookAlikeLeavesTheScriptRunning_data();
    void lookAlikeLeavesTheScriptRunning();
    void restartEndsTheScriptNamed_data();
    void restartEndsTheScriptNamed();

private:
    // The production launch inside a real run, on a board that came up: the
    // shell answers it, the script asks the operator, and after the answer
    // `middle` comes in the pieces of cut `cutSeed`. When the script passed,
    // a wait for the shell as the shutdown's follows in the run.
    teTestResult runScript(const QByteArray& middle, int cutSeed, int markAt);

    std::unique_ptr<SerialBench> bench;
    std::unique_ptr<PieceFeeder> feeder;
    QString statusAfterScript;
    teTestResult shellAfterScript = eNone;
};

void tst_RestartScript::init()
{
    bench.reset(new SerialBench);
    if (!bench->isReady())
        QSKIP("no pseudo-terminal available");
    feeder.reset(new PieceFeeder(bench->panel(), &bench->board()));
    statusAfterScript.clear();
    shellAfterScript = eNone;
}

void tst_RestartScript::cleanup()
{
    feeder.reset();
    bench.reset();
}

teTestResult tst_RestartScript::runScript(const QByteArray& middle, int cutSeed, int markAt)
{
    bench->replyOn(cCdLine, cCdLine.trimmed() + "\r\n" + cFolderPrompt);
    bench->replyOn(cStartLine, cScriptStart);
    bench->dialogs().button(cQuestion, QMessageBox::Yes);
    PtyBoard* pty = &bench->board();
    PieceFeeder* pieces = feeder.get();
    auto answered = std::make_shared<bool>(false);
    connect(pty, &PtyBoard::dataReceived, this, [=] {
        if (!*answered && pty->received().endsWith("Yes\n")) {
            *answered = true;
            pieces->feed(cut(cAfterAnswer + middle, cutSeed), cAfterAnswer.size() + markAt);
        }
    });
    teTestResult result = eNone;
    tcTestScript script(bench->panel(), cScriptPath, cLongMs, cTag);
    const bool ran = bench->runInsideRun([&] {
        // The board comes up: its boot, its login, its shell.
        const QByteArray up = cUpAndInScript.left(cUpAndInScript.indexOf("root@usb3board:~# ") + 18);
        bench->board().write(up);
        QTRY_VERIFY_WITH_TIMEOUT(bench->consolePane().endsWith(QString::fromUtf8(up.right(18))), 5000);
        bench->board().clearReceived();
        result = script.runTest();
        statusAfterScript = bench->statusLog();
        if (result != ePass)
            return;
        std::unique_ptr<tcTestWait> shutdownWait(newWaitForPrompt(bench->panel(), cLongMs, true, 1000));
        shutdownWait->setIgnoreCancel(true);
        bench->writeOnAnnouncement(shutdownWait.get(), "\r\n" + cFolderPrompt);
        shellAfterScript = shutdownWait->runTest();
    });
    return ran ? result : eNone;
}

void tst_RestartScript::lookAlikeLeavesTheScriptRunning_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("cut");
    for (const tcLookAlike& sample : lookAlikes()) {
        for (const int cutSeed : cCuts)
            QTest::addRow("%s, cut %d", sample.name, cutSeed) << sample.text << cutSeed;
    }
}

// The script prints it and goes on to its verdict: the board passes, no
// restart is known, and the shutdown's wait for the shell still finds it.
void tst_RestartScript::lookAlikeLeavesTheScriptRunning()
{
    QFETCH(QByteArray, text);
    QFETCH(int, cut);
    const teTestResult result = runScript(text + cScriptEnds, cut, text.size());
    QCOMPARE(result, ePass);
    QVERIFY(feeder->marked);
    QVERIFY(!feeder->restartedAtMark);
    QVERIFY(!bench->panel()->serialConsole().boardRestarted());
    QVERIFY2(bench->panel()->failureList().isEmpty(), qPrintable(bench->panel()->failureList().join(", ")));
    QVERIFY2(statusAfterScript.contains("* " + cQuestion + " [Yes]\n"), qPrintable(statusAfterScript));
    QVERIFY2(statusAfterScript.endsWith("----> Pass\n"), qPrintable(statusAfterScript));
    QVERIFY(!statusAfterScript.contains(cQuoteHead));
    QCOMPARE(bench->dialogs().seen(), QStringList{"Test Script | " + cQuestion});
    QCOMPARE(shellAfterScript, ePass);
}

void tst_RestartScript::restartEndsTheScriptNamed_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("quoted");
    QTest::addColumn<int>("namedAt");
    QTest::addColumn<int>("cut");
    for (const tcRestart& sample : restarts()) {
        for (const int cutSeed : cCuts)
            QTest::addRow("%s, cut %d", sample.name, cutSeed) << sample.text << sample.quoted << namedAt(sample)
                                                              << cutSeed;
    }
}

// The script is gone: the listener ends at once with the restart's code as
// the run's one failure, no time-out waited out and nothing typed into the
// board as it boots; the restart was known by the time its sign was read,
// and the status log quotes what showed it, in its visible form.
void tst_RestartScript::restartEndsTheScriptNamed()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, quoted);
    QFETCH(int, namedAt);
    QFETCH(int, cut);
    const teTestResult result = runScript(text, cut, namedAt);
    QCOMPARE(result, eFail);
    QVERIFY(feeder->marked);
    QVERIFY(feeder->restartedAtMark);
    QCOMPARE(bench->panel()->failureList(), QStringList{cRestartedText});
    QCOMPARE(bench->panel()->serialConsole().restartLines(), quoted);

    QString quote = cQuoteHead;
    for (const QString& line : qAsConst(quoted))
        quote += "\n    " + visibleText(line);
    QVERIFY2(statusAfterScript.contains("* " + cQuestion + " [Yes]\n"), qPrintable(statusAfterScript));
    QVERIFY2(statusAfterScript.endsWith("----> Fail\n" + quote + "\n"), qPrintable(statusAfterScript));
    QVERIFY(!statusAfterScript.contains("Timed out"));
    QCOMPARE(bench->dialogs().seen(), QStringList{"Test Script | " + cQuestion});
    QCOMPARE(bench->board().received(), cCdLine + cStartLine + "Yes\n");
}

QTEST_MAIN(tst_RestartScript)
#include "tst_restartscript.moc"
