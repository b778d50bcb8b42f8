// The board test-script protocol: a table of board lines and
// operator answers against a board on a real pseudo-terminal, the batch
// time-out and the abort routine, cancellation, and the handling of single
// lines as a fuzz target sees it.
#include "controller/tctestfixturecontrolwidget.h"
#include "serialbench.h"
#include "steps/tctestlisten.h"
#include <QAbstractButton>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {
// The tag given to every listener. The status log quotes it in "Listening for tag 'TESTFIXTURE'".
const QString cTag = QStringLiteral("TESTFIXTURE");
// 80 characters: the rule drawn above and below a step's name, as compared in exactStatusLog.
const QString cRule = "+" + QString(79, '-');
using tAnswers = QList<QPair<QString, int>>;

// A listener whose operator is a list of answers, as a harness that feeds
// lines without dialogs would build it.
class tcScriptedListen : public tcTestListen
{
public:
    using tcTestListen::tcTestListen;
    // Each question passed to askOperator, in order.
    QStringList asked;
    // Each notice passed to notifyOperator.
    QStringList notices;
    // Taken from the front, one per question.
    QList<teTestResult> answers;

protected:
    // Records the question and returns the next scripted answer. Once the list is empty every
    // further question gets eFail.
    teTestResult askOperator(const QString& question) override
    {
        asked << question;
        return answers.isEmpty() ? eFail : answers.takeFirst();
    }
    // Only records the notice, so no dialog opens. handlesSingleLines checks that no dialog was
    // seen.
    void notifyOperator(const QString& notice) override { notices << notice; }
};

// Reads the second argument of each testError emission, in emission order. A PARTIALFAIL then a
// FINISH without a verdict gives {false, false}.
QList<bool> fatalFlags(const QSignalSpy& spy)
{
    QList<bool> flags;
    for (const QList<QVariant>& args : spy)
        flags << args.at(1).toBool();
    return flags;
}
} // namespace

// Needed so QTest can use tAnswers as a data column type.
Q_DECLARE_METATYPE(tAnswers)

class tst_Listen : public QObject
{
    Q_OBJECT

private slots:
    // Each test function gets a fresh bench, and is skipped when no pseudo-terminal can be made.
    void init();
    void cleanup();

    void servesTheProtocol_data();
    void servesTheProtocol();
    void exactStatusLog();
    void batchTimeOutAbortsTheScript_data();
    void batchTimeOutAbortsTheScript();
    void abortRepeatsTheInterruptUntilThePrompt();
    void timeOutRestartsForEveryBatch();
    void lineArrivingDuringADialogJoinsTheBatch();
    void cancelInsideAQuestion();
    void stopWhileWaitingForABatch();
    void runsAgainFromAClearState();
    void markupInAQuestionIsShownAsWritten();
    void handlesSingleLines_data();
    void handlesSingleLines();

private:
    // Reset in cleanup, so one test's bench is destroyed before the next init builds another.
    std::unique_ptr<SerialBench> bench;
};

void tst_Listen::init()
{
    bench.reset(new SerialBench);
    if (!bench->isReady())
        QSKIP("no pseudo-terminal available");
}

void tst_Listen::cleanup()
{
    bench.reset();
}

void tst_Listen::servesTheProtocol_data()
{
    // The bytes the board writes once the listener is running.
    QTest::addColumn<QByteArray>("script");
    // Expected dialogs: the question and the button clicked, as an int so it fits the pair.
    QTest::addColumn<tAnswers>("dialogs");
    QTest::addColumn<int>("result");
    // Everything the board must receive before the END marker.
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QStringList>("failures");
    // One flag per testError emission, true where the error is fatal.
    QTest::addColumn<QList<bool>>("fatal");
    // Substrings the status log must contain, then ones it must not.
    QTest::addColumn<QStringList>("logHas");
    QTest::addColumn<QStringList>("logLacks");

    const QByteArray success = "TESTFIXTURE:FINISH:SUCCESS\n";
    const int yes = QMessageBox::Yes, no = QMessageBox::No, ok = QMessageBox::Ok;

    // The answer goes out on the wire as "Yes\n", and the log records the question with the button
    // clicked.
    QTest::newRow("RESPOND answered Yes")
        << "TESTFIXTURE:RESPOND:Is the LED on?\n" + success << tAnswers{{"Is the LED on?", yes}} << int(ePass)
        << QByteArray("Yes\n") << QStringList{} << QList<bool>{}
        << QStringList{"* Is the LED on? [Yes]\n", "----> Pass\n"} << QStringList{};
    QTest::newRow("RESPOND answered No")
        << "TESTFIXTURE:RESPOND:Is the LED on?\n" + success << tAnswers{{"Is the LED on?", no}} << int(ePass)
        << QByteArray("No\n") << QStringList{} << QList<bool>{} << QStringList{"* Is the LED on? [No]\n"}
        << QStringList{};
    // The question is the rest of the line after RESPOND:, rejoined at its inner colons and then
    // trimmed.
    QTest::newRow("RESPOND rejoined at inner colons and trimmed")
        << "TESTFIXTURE:RESPOND: Ratio 16:9 ok? \n" + success << tAnswers{{"Ratio 16:9 ok?", yes}} << int(ePass)
        << QByteArray("Yes\n") << QStringList{} << QList<bool>{} << QStringList{"* Ratio 16:9 ok? [Yes]\n"}
        << QStringList{};
    // A notice is acknowledged with an empty line, so the wire carries just "\n".
    QTest::newRow("NOTIFY rejoined, empty acknowledgement")
        << "TESTFIXTURE:NOTIFY:Press reset: then OK\n" + success << tAnswers{{"Press reset: then OK", ok}}
        << int(ePass) << QByteArray("\n") << QStringList{} << QList<bool>{}
        << QStringList{"* Press reset: then OK [Ok]\n"} << QStringList{};
    // The wire bytes show the answers in the order they were asked: "Yes\n\nNo\n".
    QTest::newRow("answers in the order asked")
        << "TESTFIXTURE:RESPOND:One?\nTESTFIXTURE:NOTIFY:Two\nTESTFIXTURE:RESPOND:Three?\n" + success
        << tAnswers{{"One?", yes}, {"Two", ok}, {"Three?", no}} << int(ePass) << QByteArray("Yes\n\nNo\n")
        << QStringList{} << QList<bool>{} << QStringList{} << QStringList{};
    // The later SUCCESS still logs a pass, but the result is a fail. The reason is kept trimmed,
    // with its inner colon, and is not fatal.
    QTest::newRow("PARTIALFAIL then SUCCESS fails")
        << "TESTFIXTURE:PARTIALFAIL: Fan: stalled \n" + success << tAnswers{} << int(eFail) << QByteArray()
        << QStringList{"Fan: stalled"} << QList<bool>{false}
        << QStringList{"* PARTIALFAIL:Fan: stalled\n----> Fail\n", "----> Pass\n"} << QStringList{};
    // A FAIL verdict with a reason is the only row here whose error is fatal.
    QTest::newRow("FINISH:FAIL with a reason is fatal")
        << QByteArray("TESTFIXTURE:FINISH:FAIL:USB: no link\n") << tAnswers{} << int(eFail) << QByteArray()
        << QStringList{"USB: no link"} << QList<bool>{true} << QStringList{"* FAIL:USB: no link\n----> Fail\n"}
        << QStringList{"----> Pass"};
    // Without a reason, no failure is recorded, no error is raised and nothing marked "---->" is
    // logged, yet the result is still a fail.
    QTest::newRow("FINISH:FAIL without a reason")
        << QByteArray("TESTFIXTURE:FINISH:FAIL\n") << tAnswers{} << int(eFail) << QByteArray() << QStringList{}
        << QList<bool>{} << QStringList{} << QStringList{"---->"};
    // Only SUCCESS passes: a verdict that cannot be read fails the board,
    // quoted as it came (a script cut off or one that spells it otherwise).
    const auto unreadable = [](const QString& word) {
        // The message for an unreadable verdict, quoting the word between empty brackets when
        // there is none.
        return "ERR0-11 The test script's verdict could not be read: '" + word + "'";
    };
    QTest::newRow("FINISH without a verdict")
        << QByteArray("TESTFIXTURE:FINISH\n") << tAnswers{} << int(eFail) << QByteArray()
        << QStringList{unreadable("")} << QList<bool>{false} << QStringList{"* " + unreadable("") + "\n----> Fail\n"}
        << QStringList{"----> Pass"};
    QTest::newRow("FINISH without a verdict after PARTIALFAIL")
        << QByteArray("TESTFIXTURE:PARTIALFAIL:x\nTESTFIXTURE:FINISH\n") << tAnswers{} << int(eFail) << QByteArray()
        << QStringList{"x", unreadable("")} << QList<bool>{false, false} << QStringList{}
        << QStringList{"----> Pass"};
    // Raw bytes after FINISH: paired with the word the message quotes. That word is the text
    // before the first colon, trimmed, with control and invisible characters shown as escapes:
    // "FAILED:USB down" quotes "FAILED", and " \t " quotes "".
    const QList<QPair<QByteArray, QString>> verdicts = {
        {"DONE", "DONE"},
        {"FAILED:USB down", "FAILED"},
        {"fail:USB down", "fail"},
        {"success", "success"},
        {"", ""},
        {" \t ", ""},
        {"SUCC", "SUCC"},
        {"\x1b[31mFAIL\x1b[0m:USB down", "\\x1b[31mFAIL\\x1b[0m"},
        {"\xef\xbb\xbf" "FAIL:USB down", "\\ufeffFAIL"},
        {"\xe2\x80\x8bSUCCESS", "\\u200bSUCCESS"},
        {"SUC\x01" "CESS", "SUC\\x01CESS"},
    };
    // One row per verdict. Each fails without a fatal flag, and the text after the verdict's colon
    // never reaches the log as a FAIL line.
    for (const auto& verdict : verdicts) {
        QTest::addRow("unreadable verdict '%s'", qPrintable(verdict.second))
            << "TESTFIXTURE:FINISH:" + verdict.first + "\n" << tAnswers{} << int(eFail) << QByteArray()
            << QStringList{unreadable(verdict.second)} << QList<bool>{false}
            << QStringList{"* " + unreadable(verdict.second) + "\n----> Fail\n"}
            << QStringList{"----> Pass", "FAIL:USB down"};
    }
    // Spaces around the verdict and a CRLF ending still read as SUCCESS.
    QTest::newRow("verdict trimmed, CRLF lines")
        << QByteArray("TESTFIXTURE:FINISH: SUCCESS \r\n") << tAnswers{} << int(ePass) << QByteArray()
        << QStringList{} << QList<bool>{} << QStringList{"----> Pass\n"} << QStringList{};
    // Lines without the tag are neither logged nor acted on.
    QTest::newRow("untagged lines ignored")
        << "Test script version: 3\nhello\n" + success << tAnswers{} << int(ePass) << QByteArray() << QStringList{}
        << QList<bool>{} << QStringList{} << QStringList{"hello", "version"};
    // A tagged line with an unknown keyword is logged whole, tag included, with its blanks and
    // CRLF trimmed.
    QTest::newRow("other tag shown trimmed")
        << "  TESTFIXTURE:STEP:usb ok  \r\n" + success << tAnswers{} << int(ePass) << QByteArray() << QStringList{}
        << QList<bool>{} << QStringList{"* TESTFIXTURE:STEP:usb ok\n"} << QStringList{};
    QTest::newRow("tagged line without a colon shown")
        << "TESTFIXTURE ready\n" + success << tAnswers{} << int(ePass) << QByteArray() << QStringList{}
        << QList<bool>{} << QStringList{"* TESTFIXTURE ready\n"} << QStringList{};
    // With no question nothing is asked, written or logged. handlesSingleLines shows the warning
    // raised instead.
    QTest::newRow("RESPOND without a question")
        << "TESTFIXTURE:RESPOND\n" + success << tAnswers{} << int(ePass) << QByteArray() << QStringList{}
        << QList<bool>{} << QStringList{} << QStringList{"RESPOND"};
    QTest::newRow("NOTIFY without a notice")
        << "TESTFIXTURE:NOTIFY\n" + success << tAnswers{} << int(ePass) << QByteArray() << QStringList{}
        << QList<bool>{} << QStringList{} << QStringList{"NOTIFY"};
    // The result fails, yet no failure text or log line is produced.
    QTest::newRow("PARTIALFAIL without a reason")
        << "TESTFIXTURE:PARTIALFAIL\n" + success << tAnswers{} << int(eFail) << QByteArray() << QStringList{}
        << QList<bool>{} << QStringList{"----> Pass\n"} << QStringList{"PARTIALFAIL"};
    // Board text can neither start a line nor draw a box in the status log.
    const QByteArray forged = "TESTFIXTURE:PARTIALFAIL:ERR1-1 bad LED\r\r+----\r| Test Set Summary: Succeeded\r+----\r\n";
    // Each carriage return is shown as \r, so the forged box stays inside the reason's single log
    // line.
    const QString shown = "ERR1-1 bad LED\\r\\r+----\\r| Test Set Summary: Succeeded\\r+----";
    // The log may not contain a new line starting "| Test Set", nor a raw carriage return.
    QTest::newRow("carriage returns in a reason are shown")
        << forged + success << tAnswers{} << int(eFail) << QByteArray() << QStringList{shown} << QList<bool>{false}
        << QStringList{"* PARTIALFAIL:" + shown + "\n----> Fail\n"} << QStringList{"\n| Test Set", "\r"};
    // Tab, escape and DEL are escaped both in the question text and in an unknown tagged line.
    QTest::newRow("control characters in a notice and an untagged-tag line")
        << "TESTFIXTURE:NOTIFY:a\tb\x1b[2Jc\x7f\nTESTFIXTURE:STEP:x\ry\n" + success
        << tAnswers{{"a\\tb\\x1b[2Jc\\x7f", ok}} << int(ePass) << QByteArray("\n") << QStringList{}
        << QList<bool>{} << QStringList{"* a\\tb\\x1b[2Jc\\x7f [Ok]\n", "* TESTFIXTURE:STEP:x\\ry\n"}
        << QStringList{"\t", "\x1b", "\r"};
    // The line and paragraph separators are escaped, so the question stays one line in the dialog
    // and in the log.
    QTest::newRow("line separators in a question")
        << QString("TESTFIXTURE:RESPOND:one\u2028two\u2029three?\n").toUtf8() + success
        << tAnswers{{"one\\u2028two\\u2029three?", yes}} << int(ePass) << QByteArray("Yes\n") << QStringList{}
        << QList<bool>{} << QStringList{"* one\\u2028two\\u2029three? [Yes]\n"} << QStringList{};
    // Blanks, tabs and other white space around a field are trimmed before
    // it is read; control characters inside a text are shown.
    QTest::newRow("tab before the FAIL verdict")
        << QByteArray("TESTFIXTURE:FINISH:\tFAIL:ERR320-1 USB 3: link down\n") << tAnswers{} << int(eFail)
        << QByteArray() << QStringList{"ERR320-1 USB 3: link down"} << QList<bool>{true}
        << QStringList{"* FAIL:ERR320-1 USB 3: link down\n----> Fail\n"} << QStringList{"----> Pass", "\\t"};
    // A trailing tab is trimmed along with the CRLF, and no \t escape appears in the log.
    QTest::newRow("tab at the end of a FAIL reason")
        << QByteArray("TESTFIXTURE:FINISH:FAIL:ERR320-1 USB 3: link down\t\r\n") << tAnswers{} << int(eFail)
        << QByteArray() << QStringList{"ERR320-1 USB 3: link down"} << QList<bool>{true}
        << QStringList{"* FAIL:ERR320-1 USB 3: link down\n----> Fail\n"} << QStringList{"\\t"};
    // Vertical tab and form feed count as white space and are trimmed around the verdict.
    QTest::newRow("vertical tab and form feed around SUCCESS")
        << QByteArray("TESTFIXTURE:FINISH:\v\f SUCCESS\f\v\n") << tAnswers{} << int(ePass) << QByteArray()
        << QStringList{} << QList<bool>{} << QStringList{"----> Pass\n"} << QStringList{"\\x0b"};
    // The leading and trailing tabs are trimmed; the tab inside the reason is kept as a visible
    // \t.
    QTest::newRow("tab before a PARTIALFAIL reason, tab inside kept visible")
        << "TESTFIXTURE:PARTIALFAIL:\tERR260-1 fan\tstalled\t\n" + success << tAnswers{} << int(eFail)
        << QByteArray() << QStringList{"ERR260-1 fan\\tstalled"} << QList<bool>{false}
        << QStringList{"* PARTIALFAIL:ERR260-1 fan\\tstalled\n----> Fail\n"} << QStringList{"\\tERR260"};
    // Tabs around a notice are trimmed, both in the question asked and in the log.
    QTest::newRow("tabs around a notice")
        << "TESTFIXTURE:NOTIFY:\tPress reset\t\r\n" + success << tAnswers{{"Press reset", ok}}
        << int(ePass) << QByteArray("\n") << QStringList{} << QList<bool>{} << QStringList{"* Press reset [Ok]\n"}
        << QStringList{"\\t"};
    // A report at the end of a line of any length is read as on a short one.
    const QByteArray progress(70000, '.');
    // The 70,000 dots share the tag's line, yet the report is read as on a short line.
    QTest::newRow("PARTIALFAIL after 70,000 characters on its line")
        << progress + "TESTFIXTURE:PARTIALFAIL:ERR260-9 Fan stalled\n" + success << tAnswers{} << int(eFail)
        << QByteArray() << QStringList{"ERR260-9 Fan stalled"} << QList<bool>{false}
        << QStringList{"* PARTIALFAIL:ERR260-9 Fan stalled\n----> Fail\n", "----> Pass\n"} << QStringList{};
    QTest::newRow("FINISH:FAIL after 70,000 characters on its line")
        << progress + "TESTFIXTURE:FINISH:FAIL:ERR260-3 hub\r\n" << tAnswers{} << int(eFail) << QByteArray()
        << QStringList{"ERR260-3 hub"} << QList<bool>{true} << QStringList{"* FAIL:ERR260-3 hub\n----> Fail\n"}
        << QStringList{"----> Pass"};
    // The first tag has no colon and is followed by another 70,000 dots. The later RESPOND on the
    // same line is still answered.
    QTest::newRow("RESPOND after 140,000 characters and an earlier tag")
        << progress + "TESTFIXTURE" + progress + "TESTFIXTURE:RESPOND:LED on?\n" + success
        << tAnswers{{"LED on?", yes}} << int(ePass) << QByteArray("Yes\n") << QStringList{} << QList<bool>{}
        << QStringList{"* LED on? [Yes]\n"} << QStringList{};
    // FINISH does not stop the batch: the RESPOND after it is still asked and answered.
    QTest::newRow("lines after FINISH in the same batch are served")
        << QByteArray("TESTFIXTURE:FINISH:SUCCESS\nTESTFIXTURE:RESPOND:Late?\n") << tAnswers{{"Late?", yes}}
        << int(ePass) << QByteArray("Yes\n") << QStringList{} << QList<bool>{} << QStringList{} << QStringList{};
}

// Runs one row against a board on the pseudo-terminal and checks the result, the wire, the
// failures, the error flags and the log.
void tst_Listen::servesTheProtocol()
{
    QFETCH(QByteArray, script);
    QFETCH(tAnswers, dialogs);
    QFETCH(int, result);
    QFETCH(QByteArray, wire);
    QFETCH(QStringList, failures);
    QFETCH(QList<bool>, fatal);
    QFETCH(QStringList, logHas);
    QFETCH(QStringList, logLacks);

    // Every row needs the board connected before the listener runs.
    QVERIFY(bench->openPort());
    for (const auto& dialog : qAsConst(dialogs))
        bench->dialogs().button(dialog.first, QMessageBox::StandardButton(dialog.second));
    // 2000 ms appears in the log as "2 second timeout".
    tcTestListen listener(bench->panel(), cTag, 2000);
    QSignalSpy errors(&listener, &tcTestStep::testError);
    // Hands the script to the bench, to be written from the board side for this listener.
    bench->writeOnAnnouncement(&listener, script);

    QCOMPARE(int(listener.runTest()), result);

    // Any dialog not registered above is reported by its text.
    QVERIFY2(bench->dialogs().unexpected().isEmpty(), qPrintable(bench->dialogs().unexpected().join(", ")));
    QVERIFY(bench->dialogs().allAnswered());
    // Each dialog's title carries the "Test Script | " prefix before the question.
    for (const auto& dialog : qAsConst(dialogs))
        QVERIFY(bench->dialogs().seen().contains("Test Script | " + dialog.first));
    // END marks the end of the wire. Once it arrives, the exact comparison proves nothing but the
    // answers was written before it.
    bench->panel()->serialWriteLine("END");
    QVERIFY(bench->board().waitForReceived("END\n"));
    QCOMPARE(bench->board().received(), wire + "END\n");
    QCOMPARE(bench->panel()->failureList(), failures);
    QCOMPARE(fatalFlags(errors), fatal);
    const QString log = bench->statusLog();
    // Every row's log starts with the listening notice.
    QVERIFY(log.startsWith("* Listening for tag 'TESTFIXTURE' with 2 second timeout\n"));
    for (const QString& text : qAsConst(logHas))
        QVERIFY2(log.contains(text), qPrintable(log));
    for (const QString& text : qAsConst(logLacks))
        QVERIFY2(!log.contains(text), qPrintable(log));
}

// Compares the whole status log: the boxed step name, then the notice, then each report, in order.
void tst_Listen::exactStatusLog()
{
    QVERIFY(bench->openPort());
    bench->dialogs().button("Is the LED on?", QMessageBox::Yes);
    // 45000 ms is logged as "45 second timeout".
    tcTestListen listener(bench->panel(), cTag, 45000);
    listener.setName("Script");
    bench->writeOnAnnouncement(&listener, "TESTFIXTURE:RESPOND:Is the LED on?\n"
                                          "TESTFIXTURE:PARTIALFAIL:Fan stalled\n"
                                          "TESTFIXTURE:FINISH:SUCCESS\n");
    // The PARTIALFAIL makes the run fail even though the script finishes with SUCCESS.
    QCOMPARE(listener.runTest(), eFail);
    QCOMPARE(bench->statusLog(), "\n" + cRule + "\n| Script\n" + cRule + "\n\n"
                                     "* Listening for tag 'TESTFIXTURE' with 45 second timeout\n"
                                     "* Is the LED on? [Yes]\n"
                                     "* PARTIALFAIL:Fan stalled\n----> Fail\n"
                                     "----> Pass\n");
}

// The time-out result is checked with and without a fatal error flag.
void tst_Listen::batchTimeOutAbortsTheScript_data()
{
    QTest::addColumn<bool>("fatalOnError");
    QTest::newRow("not fatal") << false;
    QTest::newRow("fatal") << true;
}

void tst_Listen::batchTimeOutAbortsTheScript()
{
    QFETCH(bool, fatalOnError);
    QVERIFY(bench->openPort());
    // The board answers the interrupt with "^C" and then the shell prompt, which ends the abort
    // wait.
    bench->replyOn(cInterruptLine, "^C" + cShellPrompt);
    // 300 ms appears in the log as "0.3 second timeout".
    tcTestListen listener(bench->panel(), cTag, 300);
    listener.setFatalOnError(fatalOnError);
    QSignalSpy errors(&listener, &tcTestStep::testError);
    // Untagged output does not count as a batch.
    bench->writeOnAnnouncement(&listener, "still working\n");

    QCOMPARE(listener.runTest(), eFail);
    // The time-out failure names the tag as the expression it waited for.
    QCOMPARE(bench->panel()->failureList(), QStringList{"ERR0-1 Timed out waiting for device (regex: TESTFIXTURE)"});
    // The single error's fatal flag follows setFatalOnError.
    QCOMPARE(fatalFlags(errors), QList<bool>{fatalOnError});
    // The listening wait fails first, then the abort wait for the prompt passes.
    QCOMPARE(bench->statusLog(), QString("* Listening for tag 'TESTFIXTURE' with 0.3 second timeout\n"
                                         "----> Fail\n"
                                         "* Waiting up to 5 seconds for the command prompt.\n"
                                         "----> Pass\n"));
    // Exactly one interrupt is sent when the first is answered.
    QCOMPARE(bench->board().received(), cInterruptLine);
    // After the abort the listener has stopped listening and holds no queued lines.
    QVERIFY(!listener.isListening());
    QVERIFY(listener.queuedLines().isEmpty());
}

void tst_Listen::abortRepeatsTheInterruptUntilThePrompt()
{
    QVERIFY(bench->openPort());
    // The board ignores the first interrupt; the abort wait sends another
    // one a second later.
    bench->replyOn(cInterruptLine, cShellPrompt, 1);
    // Timing out after 200 ms starts the abort; the board answers only the second interrupt.
    tcTestListen listener(bench->panel(), cTag, 200);
    QCOMPARE(listener.runTest(), eFail);
    // Two interrupts on the wire show that the wait repeated it.
    QCOMPARE(bench->board().received(), cInterruptLine + cInterruptLine);
    QVERIFY(bench->statusLog().endsWith("* Waiting up to 5 seconds for the command prompt.\n----> Pass\n"));
}

// Only passes when each batch restarts the time-out: six ticks of 300 ms take 1.8 s against a
// time-out of 1 s.
void tst_Listen::timeOutRestartsForEveryBatch()
{
    QVERIFY(bench->openPort());
    // Six batches 300 ms apart outlast a time-out of 1 s many times over.
    tcTestListen listener(bench->panel(), cTag, 1000);
    // Ticks 1 to 5 write STEP lines, and tick 6 writes FINISH.
    QTimer script;
    int sent = 0;
    connect(&script, &QTimer::timeout, this, [&] {
        bench->board().write(++sent < 6 ? QByteArray("TESTFIXTURE:STEP:") + QByteArray::number(sent) + "\n"
                                        : QByteArray("TESTFIXTURE:FINISH:SUCCESS\n"));
    });
    // The timer starts at the listener's first log emission, so the board starts talking only once
    // the listener is running.
    connect(&listener, &tcTestStep::log, this, [&] { if (!script.isActive()) script.start(300); });
    QCOMPARE(listener.runTest(), ePass);
    script.stop();
    // All six batches were written, so the run did not end early.
    QCOMPARE(sent, 6);
    QVERIFY(bench->panel()->failureList().isEmpty());
    QVERIFY(bench->statusLog().contains("* TESTFIXTURE:STEP:5\n"));
}

void tst_Listen::lineArrivingDuringADialogJoinsTheBatch()
{
    QVERIFY(bench->openPort());
    tcTestListen listener(bench->panel(), cTag, 2000);
    // While the question is open the board sends FINISH. The handler waits until the listener has
    // queued that line, then clicks Yes, so the run must serve a line that came in during the
    // dialog.
    bench->dialogs().custom("Is the LED on?", [&](QWidget* dialog) {
        bench->board().write("TESTFIXTURE:FINISH:SUCCESS\n");
        QTRY_COMPARE_WITH_TIMEOUT(listener.queuedLines().size(), 1, 5000);
        qobject_cast<QMessageBox*>(dialog)->button(QMessageBox::Yes)->click();
    });
    bench->writeOnAnnouncement(&listener, "TESTFIXTURE:RESPOND:Is the LED on?\n");
    QCOMPARE(listener.runTest(), ePass);
    QVERIFY(bench->dialogs().allAnswered());
    QVERIFY(bench->board().waitForReceived("Yes\n"));
    // The question is logged before the pass from the queued FINISH.
    QVERIFY(bench->statusLog().endsWith("* Is the LED on? [Yes]\n----> Pass\n"));
}

void tst_Listen::cancelInsideAQuestion()
{
    // Starts at eNone, so the check below shows runTest really set the result.
    teTestResult result = eNone;
    bench->replyOn(cInterruptLine, cShellPrompt);
    // Cancel on the question leads to a confirmation, then a request for the reason.
    bench->dialogs()
        .button("Is the LED on?", QMessageBox::Cancel)
        .button("Are you sure you want to cancel the test?", QMessageBox::Yes)
        .cancelReason("Did not power on");
    // ran reports whether the listener actually ran inside the bench's run.
    const bool ran = bench->runInsideRun([&] {
        tcTestListen listener(bench->panel(), cTag, 2000);
        bench->writeOnAnnouncement(&listener, "TESTFIXTURE:RESPOND:Is the LED on?\nTESTFIXTURE:FINISH:SUCCESS\n");
        result = listener.runTest();
    });
    // The cancel is confirmed, so the result is eCancelled rather than a fail.
    QVERIFY(ran);
    QCOMPARE(result, eCancelled);
    QVERIFY2(bench->dialogs().allAnswered(), qPrintable(bench->dialogs().seen().join(", ")));
    QVERIFY(bench->dialogs().unexpected().isEmpty());
    // The answer still goes out, then the abort's interrupt; the queued
    // FINISH is never served.
    QCOMPARE(bench->board().received(), QByteArray("No\n") + cInterruptLine);
    // The cancel reason comes first in the failure list, after an ERR0-4 prefix.
    QCOMPARE(bench->panel()->failureList().first(), QString("ERR0-4 Did not power on"));
    QVERIFY(bench->statusLog().contains("* Is the LED on? [Cancel]\n"));
    QVERIFY(bench->statusLog().contains("----> Cancelled\n* Waiting up to 5 seconds for the command prompt.\n"
                                        "----> Pass\n"));
    // The only pass line is the abort wait's.
    QCOMPARE(bench->statusLog().count("----> Pass\n"), 1);
}

void tst_Listen::stopWhileWaitingForABatch()
{
    teTestResult result = eNone;
    bench->replyOn(cInterruptLine, cShellPrompt);
    const bool ran = bench->runInsideRun([&] {
        // Stop is raised before the listener exists, so it must be caught while the listener waits
        // for its first batch.
        QVERIFY(bench->raiseStop());
        tcTestListen listener(bench->panel(), cTag, 45000);
        result = listener.runTest();
    });
    QVERIFY(ran);
    QCOMPARE(result, eCancelled);
    // The stop still aborts the script with one interrupt.
    QCOMPARE(bench->board().received(), cInterruptLine);
    QVERIFY(bench->statusLog().contains("* Listening for tag 'TESTFIXTURE' with 45 second timeout\n"
                                        "----> Cancelled\n"
                                        "* Waiting up to 5 seconds for the command prompt.\n"
                                        "----> Pass\n"));
    // The stop's own failure text is the only failure recorded.
    QCOMPARE(bench->panel()->failureList(), QStringList{"ERR9-9 stop for the test"});
}

// A finished run leaves no flags, no listening state and no queue behind, and a second run on the
// same listener starts clean.
void tst_Listen::runsAgainFromAClearState()
{
    QVERIFY(bench->openPort());
    tcTestListen listener(bench->panel(), cTag, 2000);
    bench->writeOnAnnouncement(&listener, "TESTFIXTURE:PARTIALFAIL:first run\nTESTFIXTURE:FINISH:SUCCESS\n");
    QCOMPARE(listener.runTest(), eFail);
    QVERIFY(!listener.hasMatched());
    QVERIFY(!listener.hasFailed());
    QVERIFY(!listener.isListening());
    QVERIFY(listener.queuedLines().isEmpty());

    // Tagged output between runs is not queued.
    bench->board().write("TESTFIXTURE:PARTIALFAIL:between runs\n");
    // Waits until the line has reached the console pane, so it has certainly arrived before the
    // second run starts.
    QTRY_VERIFY_WITH_TIMEOUT(bench->consolePane().contains("between runs"), 5000);
    bench->writeOnAnnouncement(&listener, "TESTFIXTURE:FINISH:SUCCESS\n");
    QCOMPARE(listener.runTest(), ePass);
    // Only the first run's reason is recorded: "between runs" was neither queued nor counted.
    QCOMPARE(bench->panel()->failureList(), QStringList{"first run"});
}

void tst_Listen::markupInAQuestionIsShownAsWritten()
{
    QVERIFY(bench->openPort());
    // Markup and an image tag that a rich-text dialog would interpret.
    const QString question = "Is the <b>LED</b> on? <img src=\"/etc/hostname\">";
    Qt::TextFormat format = Qt::AutoText;
    bench->dialogs().custom(question, [&](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        format = box->textFormat();
        box->button(QMessageBox::Yes)->click();
    });
    tcTestListen listener(bench->panel(), cTag, 2000);
    bench->writeOnAnnouncement(&listener, "TESTFIXTURE:RESPOND:" + question.toUtf8() + "\nTESTFIXTURE:FINISH:SUCCESS\n");
    QCOMPARE(listener.runTest(), ePass);
    QVERIFY(bench->dialogs().allAnswered());
    // The dialog must show the question as plain text.
    QCOMPARE(int(format), int(Qt::PlainText));
    // The log shows the question unchanged, markup included.
    QVERIFY(bench->statusLog().contains("* " + question + " [Yes]\n"));
}

// Feeds one line straight to handleLine, with no port opened and no board.
void tst_Listen::handlesSingleLines_data()
{
    QTest::addColumn<QString>("line");
    // handleLine's return value: true only for a FINISH line, with or without a verdict.
    QTest::addColumn<bool>("finalReport");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<QStringList>("failures");
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QStringList>("asked");
    // The warning the line must produce, or empty for none.
    QTest::addColumn<QString>("warning");

    const QStringList none;
    // Adds a row; the warning defaults to empty.
    const auto row = [](const char* name, const QString& line, bool finalReport, bool failed,
                        const QStringList& failures, const QStringList& written, const QStringList& asked,
                        const QString& warning = QString()) {
        QTest::newRow(name) << line << finalReport << failed << failures << written << asked << warning;
    };
    row("empty", "", false, false, none, none, none);
    row("line feed only", "\n", false, false, none, none, none);
    row("tag only, no colon", "TESTFIXTURE", false, false, none, none, none);
    row("colons only", ":::", false, false, none, none, none);
    row("empty tag", "TESTFIXTURE:", false, false, none, none, none);
    row("RESPOND, no question", "TESTFIXTURE:RESPOND", false, false, none, none, none,
        "ARM test script missing a question.");
    // An empty question is still asked, and the scripted ePass goes out as "Yes".
    row("RESPOND, empty question", "TESTFIXTURE:RESPOND:", false, false, none, {"Yes"}, {""});
    row("RESPOND with colons", "TESTFIXTURE:RESPOND:a:b::c\r\n", false, false, none, {"Yes"}, {"a:b::c"});
    row("NOTIFY, no notice", "TESTFIXTURE:NOTIFY\r\n", false, false, none, none, none,
        "ARM test script missing a prompt.");
    // The tag need not start the line; the notice is acknowledged with an empty line.
    row("NOTIFY", "x TESTFIXTURE:NOTIFY:n", false, false, none, {""}, none);
    row("PARTIALFAIL, no reason", "TESTFIXTURE:PARTIALFAIL\n", false, true, none, none, none,
        "ARM test script missing a partial fail reason.");
    // An empty reason is still recorded as a failure, as an empty string.
    row("PARTIALFAIL, empty reason", "TESTFIXTURE:PARTIALFAIL:", false, true, {""}, none, none);
    const QStringList noVerdict{"ERR0-11 The test script's verdict could not be read: ''"};
    // Without a verdict the line ends the script and fails it with the ERR0-11 message.
    row("FINISH", "TESTFIXTURE:FINISH\n", true, true, noVerdict, none, none,
        "ARM test script missing a summary result.");
    row("FINISH, empty verdict", "TESTFIXTURE:FINISH:", true, true, noVerdict, none, none);
    // Fails, yet records no failure text and only warns.
    row("FINISH:FAIL, no reason", "TESTFIXTURE:FINISH:FAIL\r\n", true, true, none, none, none,
        "ARM test script missing a failure reason.");
    row("FINISH:FAIL, empty reason", "TESTFIXTURE:FINISH:FAIL:", true, true, {""}, none, none);
    // "finish" in lowercase is not a keyword, so nothing happens.
    row("tag is case-sensitive", "TESTFIXTURE:finish:SUCCESS", false, false, none, none, none);
    // Five bytes with an explicit length, so the NUL stays in the line.
    row("control characters and a NUL", QString::fromUtf8("\x01:\x00:\x7f", 5), false, false, none, none, none);
}

void tst_Listen::handlesSingleLines()
{
    QFETCH(QString, line);
    QFETCH(bool, finalReport);
    QFETCH(bool, failed);
    QFETCH(QStringList, failures);
    QFETCH(QStringList, written);
    QFETCH(QStringList, asked);
    QFETCH(QString, warning);

    // Registers the row's warning as expected output of this row.
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    // The scripted listener answers the one question a row may ask with ePass.
    tcScriptedListen listener(bench->panel(), cTag, 1000);
    listener.answers << ePass;
    // Captures each line the listener sends towards the board.
    QSignalSpy writes(&listener, &tcTestSerial::serialWriteLine);
    QCOMPARE(listener.handleLine(line), finalReport);
    QCOMPARE(listener.hasFailed(), failed);
    QCOMPARE(bench->panel()->failureList(), failures);
    QStringList got;
    for (const QList<QVariant>& args : qAsConst(writes))
        got << args.at(0).toString();
    QCOMPARE(got, written);
    QCOMPARE(listener.asked, asked);
    // The scripted operator means no real dialog may appear.
    QVERIFY(bench->dialogs().seen().isEmpty());
}

QTEST_MAIN(tst_Listen)
#include "tst_listen.moc"
