// The board test-script protocol against a reference reader: generated
// console lines go through a board on a real pseudo-terminal into the real
// listener, whose real dialogs are answered; for every line, what the
// listener did (verdict, failures, dialogs, answers on the wire, status log)
// must be what the reference reader says. A few lines also pin the reader
// itself to hand-written expectations.
#include "common/protocoloracle.h"
#include "controller/tctestfixturecontrolwidget.h"
#include "serialbench.h"
#include "steps/tctestlisten.h"
#include <QAbstractButton>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace tnProtocolOracle;

namespace {
const QString cTag = QStringLiteral("TESTFIXTURE");
// The listener's time-out in milliseconds; the "5 second" in cListening must agree with it,
// because every expected status log starts with that line.
constexpr int cTimeoutMs = 5000;
// expectedOutcome starts every run's expected status log with this line, because serve builds a
// fresh listener for each run and it logs this once before any line.
const QString cListening = QStringLiteral("* Listening for tag 'TESTFIXTURE' with 5 second timeout\n");
// Ends a run of lines none of which was a final report.
const QByteArray cEndOfRun = QByteArrayLiteral("TESTFIXTURE:FINISH:SUCCESS\n");
// A run's lines go to the board in one write: keep it well inside a
// terminal's buffer.
constexpr int cMaxLinesPerRun = 16;
// answerDialog hands this to the bench's dialog handler, once for each dialog that a planned line
// expects.
const QString cDialogMatch = QStringLiteral("Test Script");
// kindOf gives the observed dialogs these labels, and expectedOutcome gives the reference reader's
// dialogs the same ones, so the two lists compare as plain strings.
const QString cQuestionKind = QStringLiteral("question");
const QString cNoticeKind = QStringLiteral("notice");
const QString cOtherKind = QStringLiteral("other");

// The blanks put around the fields, and the characters put into texts.
const QByteArrayList cBlanks = {" ", "\t", "\r", "\f", "\v"};
// controlLines puts each of these into every prefix in three places. All of them are below
// U+10000, which utf8 requires.
const QList<uint> cSpecials = {0x00, 0x01, 0x09, 0x0b, 0x0c, 0x0d, 0x1b, 0x1c, 0x1f, 0x7f,
                               0x85, 0x9b, 0x2028, 0x2029, 0xfdd0, 0xfdd1};
// White space besides the ASCII blanks, and look-alikes that are none.
const QList<uint> cWideWhiteSpace = {0x85, 0xa0, 0x1680, 0x2003, 0x2028, 0x202f, 0x3000};
// verdictLines puts each code from this list and from cWideWhiteSpace before a verdict and inside
// a reason, so the trimming of the reference reader and of the listener is tried on both sides of
// the white-space line.
const QList<uint> cNotWhiteSpace = {0x00, 0x1c, 0x200b, 0xfeff};

QByteArray utf8(uint code)
{
    // Below U+10000 only: one UTF-16 unit.
    return QString(QChar(code)).toUtf8();
}

// ---- generated lines ----

// Every tag, with and without its payload, and lines without a tag.
QByteArrayList tagLines()
{
    QByteArrayList lines;
    // Seven tags times four rests gives 28 lines. The empty tag gives lines whose second field is
    // empty or missing, such as "TESTFIXTURE:\n".
    for (const QByteArray& tag : QByteArrayList{"RESPOND", "NOTIFY", "PARTIALFAIL", "FINISH", "STEP", "RESPONSE", ""}) {
        // A rest that already ends in \r\n gets no further \n, so that line ends in CRLF:
        // "TESTFIXTURE:RESPOND:x:\r\n".
        for (const QByteArray& rest : QByteArrayList{"", ":", ":Is the LED on?", ":x:\r\n"})
            lines << "TESTFIXTURE:" + tag + rest + (rest.endsWith('\n') ? "" : "\n");
    }
    // The tag bare, padded, mid-line, in a later field, split or misspelt; the reference reader
    // alone decides how each of these lines is taken.
    lines << "TESTFIXTURE\n" << "TESTFIXTURE ready\n" << "  TESTFIXTURE  \r\n" << "a TESTFIXTURE b\n"
          << "prefix TESTFIXTURE:RESPOND:Asked from mid-line?\n" << "x:RESPOND:TESTFIXTURE in the question?\n"
          << "hello\n" << "\n" << "\r\n" << "Test script version: 3\n" << "TEST FIXTURE:RESPOND:x\n"
          << "TESTFIXTUR:NOTIFY:x\n";
    // The 28 tagged lines and these 12 give 40 lines, more than one run can hold, so plannedRuns
    // cuts them into several runs.
    return lines;
}

// Every verdict, with and without a reason, and blanks around it that do or
// do not count as white space.
QByteArrayList verdictLines()
{
    // A final report with no verdict field at all, with each of the two line ends.
    QByteArrayList lines{"TESTFIXTURE:FINISH\n", "TESTFIXTURE:FINISH\r\n"};
    // Five verdicts times four reasons gives 20 lines. The empty verdict gives, for example,
    // "TESTFIXTURE:FINISH::Rail low\n".
    for (const QByteArray& verdict : QByteArrayList{"SUCCESS", "FAIL", "DONE", "PASS", ""}) {
        for (const QByteArray& reason : QByteArrayList{"", ":", ":Rail low", ":a:b "})
            lines << "TESTFIXTURE:FINISH:" + verdict + reason + "\n";
    }
    // There are two lines per code, one with the code before SUCCESS and one with it after FAIL
    // and at the end of the reason: 11 codes give 22 lines.
    for (const uint code : cWideWhiteSpace + cNotWhiteSpace) {
        lines << "TESTFIXTURE:FINISH:" + utf8(code) + "SUCCESS\n";
        lines << "TESTFIXTURE:FINISH:FAIL" + utf8(code) + ":reason " + utf8(code) + "\n";
    }
    // The literal is split after \x01 so that the C of CESS is not taken as one more hex digit of
    // the escape.
    lines << "TESTFIXTURE:FINISH:SUC\x01" "CESS\n" << "TESTFIXTURE:FINISH:FA IL:x\n";
    return lines;
}

// Blanks before, after and around each field of each kind of line.
QByteArrayList blankLines()
{
    // Each list is the fields of one line. FAIL's reason makes that list four long, so every field
    // of every kind of line is padded in turn.
    const QList<QByteArrayList> templates = {
        {"TESTFIXTURE", "RESPOND", "Is the LED on?"}, {"TESTFIXTURE", "NOTIFY", "Press reset"},
        {"TESTFIXTURE", "PARTIALFAIL", "Fan stalled"}, {"TESTFIXTURE", "FINISH", "SUCCESS"},
        {"TESTFIXTURE", "FINISH", "FAIL", "Rail low"}, {"TESTFIXTURE", "STEP", "usb ok"},
    };
    QByteArrayList lines;
    int count = 0;
    for (const QByteArrayList& fields : templates) {
        for (int field = 0; field < fields.size(); ++field) {
            for (const QByteArray& blank : cBlanks) {
                // The % stands for the field. There are three wraps for each blank: before it,
                // after it, and two blanks before with one after.
                for (const QByteArray& wrap : QList<QByteArray>{blank + "%", "%" + blank, blank + blank + "%" + blank}) {
                    QByteArrayList changed = fields;
                    // wrap is copied first because QByteArray::replace changes the array it is
                    // called on, and wrap is a const reference into the loop's list.
                    changed[field] = QByteArray(wrap).replace("%", fields.at(field));
                    // Odd counts end in \n and even counts in \r\n. With three wraps per blank,
                    // each wrap meets both line ends across the five blanks.
                    lines << changed.join(':') + (++count % 2 ? "\n" : "\r\n");
                }
            }
        }
    }
    // 19 fields times 5 blanks times 3 wraps gives 285 lines.
    return lines;
}

// The protocol's words in other cases are not the protocol's words.
QByteArrayList caseLines()
{
    QByteArrayList lines;
    for (const QByteArray& word : QByteArrayList{"RESPOND", "NOTIFY", "PARTIALFAIL", "FINISH"}) {
        const QByteArray title = word.left(1) + word.mid(1).toLower();
        // For example, RESPOND gives "respond", "Respond" and "RESPONd".
        for (const QByteArray& variant : QByteArrayList{word.toLower(), title, word.left(word.size() - 1) + word.right(1).toLower()})
            lines << "TESTFIXTURE:" + variant + ":SUCCESS\n";
    }
    // Each spelling appears once alone and once followed by a reason.
    for (const QByteArray& verdict : QByteArrayList{"success", "Success", "SUCCESs", "fail", "Fail", "FAIl"}) {
        lines << "TESTFIXTURE:FINISH:" + verdict + "\n";
        lines << "TESTFIXTURE:FINISH:" + verdict + ":Rail low\n";
    }
    // The tag itself in lower case and in mixed case, and the tag with a letter added.
    lines << "testfixture:FINISH:FAIL:x\n" << "TestFixture:RESPOND:x\n" << "TESTFIXTUREs:NOTIFY:plural tag field 0\n";
    return lines;
}

// Colons inside payloads and in odd places.
QByteArrayList colonLines()
{
    // Empty fields, fields after the verdict, a doubled colon after the tag, and the tag in a
    // later field or after a leading colon.
    return {"TESTFIXTURE:RESPOND:Ratio 16:9 ok?\n",
            "TESTFIXTURE:RESPOND:a:b::c:\n",
            "TESTFIXTURE:RESPOND:q:\r\n",
            "TESTFIXTURE:NOTIFY::\n",
            "TESTFIXTURE:NOTIFY: : x : \n",
            "TESTFIXTURE:PARTIALFAIL:Fan: stalled :\n",
            "TESTFIXTURE:PARTIALFAIL::\n",
            "TESTFIXTURE:FINISH:FAIL:ERR320-1 USB 3: link down\n",
            "TESTFIXTURE:FINISH:\tFAIL:ERR320-1 USB 3: link down\n",
            "TESTFIXTURE:FINISH:FAIL::\n",
            "TESTFIXTURE:FINISH:FAIL:\n",
            "TESTFIXTURE:FINISH::SUCCESS\n",
            "TESTFIXTURE:FINISH:SUCCESS:trailing:fields\n",
            "TESTFIXTURE::RESPOND:x\n",
            "x:TESTFIXTURE:RESPOND:q\n",
            "TESTFIXTURE:::\n",
            ":TESTFIXTURE\n",
            "log TESTFIXTURE: RESPOND :q\n"};
}

// Text beyond ASCII, and bytes that are no UTF-8.
QByteArrayList utf8Lines()
{
    // Where a hex escape is followed by a character that is a hex digit, the literal is split, as
    // after \xa9 before "e", so that the character is not read into the escape.
    return {"TESTFIXTURE:RESPOND:Leuchtet die gr\xc3\xbcne LED? \xe6\xb8\xa9\xe5\xba\xa6 \xe2\x9c\x93 \xf0\x9f\x98\x80\n",
            "TESTFIXTURE:NOTIFY:\xce\xa9 \xe2\x89\x88 \xc3\xa7 \xe2\x80\x94 \xe2\x80\x9cquoted\xe2\x80\x9d\n",
            "TESTFIXTURE:PARTIALFAIL:Temp\xc3\xa9rature \xc3\xa9lev\xc3\xa9" "e: 85 \xc2\xb0" "C\n",
            "TESTFIXTURE:FINISH:FAIL:\xd0\xa1\xd0\xbf\xd0\xb0\xd0\xb4 \xf0\x9f\x98\x80\n",
            "TESTFIXTURE:STEP:\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\n",
            "TESTFIXTURE:NOTIFY:bad \xff\xfe bytes\n",
            "TESTFIXTURE:RESPOND:cut \xe2\x82\n",
            "TESTFIXTURE:PARTIALFAIL:overlong \xc0\xaf and surrogate \xed\xa0\x80 and \x80 alone\n",
            "TESTFIXTURE:PARTIALFAIL:\xc2\xa0\xe3\x80\x80 wide blanks \xe2\x80\x83\xe1\x9a\x80\n",
            "TESTFIXTURE:NOTIFY:\xe2\x80\x8bzero width\xef\xbb\xbf\n",
            "TESTFIXTURE:R\xc3\x89SPOND:x\n",
            "TESTFIXTURE\xef\xbc\x9aRESPOND\xef\xbc\x9a" "full-width colons\n",
            "\xef\xbb\xbfTESTFIXTURE:FINISH:SUCCESS\n"};
}

// Control characters and line breakers inside, before and after the text of
// every kind of line.
QByteArrayList controlLines()
{
    // The last prefix has no colon after the tag, like " TESTFIXTURE ready" in
    // oracleStatesTheRules, which the reader expects to be taken as eNoTag.
    const QByteArrayList prefixes = {"TESTFIXTURE:RESPOND:", "TESTFIXTURE:NOTIFY:", "TESTFIXTURE:PARTIALFAIL:",
                                     "TESTFIXTURE:FINISH:FAIL:", "TESTFIXTURE:STEP:", "TESTFIXTURE "};
    QByteArrayList lines;
    // 16 characters times 6 prefixes times 3 places gives 288 lines.
    for (const uint code : cSpecials) {
        const QByteArray c = utf8(code);
        for (const QByteArray& prefix : prefixes) {
            for (const QByteArray& text : QByteArrayList{"a" + c + "b", c + "lead", "trail" + c})
                lines << prefix + text + "\n";
        }
    }
    // Backslashes followed by letters, and terminal escape sequences in a STEP line.
    lines << "TESTFIXTURE:NOTIFY:C:\\path\\n is a backslash and an n\n"
          << "TESTFIXTURE:STEP:\x1b[2J\x1b[31mred\x1b[0m\n";
    return lines;
}

// A box with both Yes and No is a question, and one with Ok is a notice. A null box, as when the
// dialog is no QMessageBox, falls through to other.
QString kindOf(const QMessageBox* box)
{
    if (box && box->button(QMessageBox::Yes) && box->button(QMessageBox::No))
        return cQuestionKind;
    if (box && box->button(QMessageBox::Ok))
        return cNoticeKind;
    return cOtherKind;
}

// The same format serves for expected and observed dialogs; kind notice, title T and text x give
// "notice: T | x".
QString describe(const QString& kind, const QString& title, const QString& text)
{
    return kind + ": " + title + " | " + text;
}

// Text for a failure message: ASCII as it is, every other character by
// its code point, so that look-alikes differ.
QString shown(const QString& text)
{
    QString out;
    for (const uint code : text.toUcs4())
        out += code >= 0x20 && code < 0x7f ? QString(QChar(code)) : QString::asprintf("<U+%04X>", code);
    return out;
}

QString shown(const QByteArray& bytes)
{
    // Bytes that are not UTF-8 go through QString::fromUtf8's replacement, so two different
    // invalid inputs can show alike here.
    return shown(QString::fromUtf8(bytes));
}

QString shown(const QList<bool>& flags)
{
    QStringList out;
    for (const bool flag : flags)
        out << (flag ? "fatal" : "not fatal");
    return "[" + out.join(", ") + "]";
}

QString shown(const QStringList& texts)
{
    QStringList out;
    for (const QString& text : texts)
        out << "\"" + shown(text) + "\"";
    return "[" + out.join(", ") + "]";
}

// One line of a run, with what the reference reader expects of it.
struct tcPlannedLine
{
    QByteArray bytes;
    // plannedRuns sets this false, and only for a question.
    bool yes = true;
    // The reference reader's outcome for bytes under the answer in yes.
    tcLineOutcome expected;
};
using tRun = QList<tcPlannedLine>;

// What one listener run did, or must do.
struct tcRunOutcome
{
    // This is eNone until set. expectedOutcome sets it to ePass or eFail, and serve sets it to
    // what runTest returned.
    int result = eNone;
    QStringList failures;
    // In expectedOutcome there is one flag per failure, in the same order. In serve there is one
    // per testError signal, taken from its second argument.
    QList<bool> fatal;
    QStringList dialogs;
    // What the listener sent to the board during the run, such as the answers to questions.
    QByteArray written;
    QString statusLog;
};

// Cuts the lines into runs, each ended by a final report: one the lines
// hold, or an added one. Questions are answered Yes and No in turn.
QList<tRun> plannedRuns(const QByteArrayList& lines)
{
    // The list starts with one empty run, and each final report opens the next one, so the last
    // run is always empty or still unfinished.
    QList<tRun> runs{tRun()};
    int questions = 0;
    const auto add = [&](const QByteArray& bytes) {
        tcPlannedLine line{bytes, true, outcome(bytes)};
        // Short-circuiting counts only questions. The count runs across all lines rather than per
        // run: the first question gets Yes, the second No, the third Yes.
        if (line.expected.dialog == eQuestion && questions++ % 2) {
            line.yes = false;
            line.expected = outcome(bytes, false);
        }
        runs.last() << line;
        if (line.expected.finalReport)
            runs << tRun();
    };
    for (const QByteArray& bytes : lines) {
        // A run that already holds 15 lines gets cEndOfRun as its 16th. That line is a final
        // report, so it opens the next run and no run grows past cMaxLinesPerRun.
        if (runs.last().size() == cMaxLinesPerRun - 1)
            add(cEndOfRun);
        add(bytes);
    }
    if (!runs.last().isEmpty())
        add(cEndOfRun);
    // After the loop and the closing add, the last run is always the empty one opened by the final
    // report, so it is dropped.
    runs.removeLast();
    return runs;
}

tcRunOutcome expectedOutcome(const tRun& run)
{
    tcRunOutcome record;
    bool failed = false;
    record.statusLog = cListening;
    for (const tcPlannedLine& line : run) {
        const tcLineOutcome& out = line.expected;
        // One line that sets a failure fails the whole run, whatever the lines after it do.
        failed = failed || out.setsFailure;
        for (const tcFailure& failure : out.failures) {
            record.failures << failure.text;
            record.fatal << failure.fatal;
        }
        if (out.dialog != eNoDialog)
            record.dialogs << describe(out.dialog == eQuestion ? cQuestionKind : cNoticeKind, out.dialogTitle,
                                       out.dialogText);
        record.written += out.written;
        record.statusLog += out.statusLog;
    }
    record.result = failed ? eFail : ePass;
    return record;
}

QString runDescription(const tRun& run)
{
    // agreeOnRun appends this to every mismatch, so a failure shows each line and the status text
    // the reader expected from it.
    QString text = "\nlines of the run, and what each must add to the status log:";
    for (const tcPlannedLine& line : run)
        text += "\n  " + shown(line.bytes) + (line.yes ? "" : " (answered No)") + "\n    -> " + shown(line.expected.statusLog);
    return text;
}

QString mismatch(const char* what, const QString& expected, const QString& actual)
{
    return QString("%1 differs\n  expected: %2\n  actual:   %3").arg(what, expected, actual);
}
} // namespace

class tst_ListenOracle : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void oracleStatesTheRules_data();
    void oracleStatesTheRules();
    void listenerAgreesWithTheOracle_data();
    void listenerAgreesWithTheOracle();
    void noBreakSpaceInsideATextIsKept();

private:
    // Feeds the lines run by run; false (with the test failed) at the first
    // run that differs.
    bool agreeOnEveryRun(const QByteArrayList& lines);
    // Compares the expected and actual outcome of a single run, stopping at the first difference
    // it reports.
    bool agreeOnRun(const tRun& run);
    // Plays one run through a new listener and returns what it did, counting only what was added
    // during that run.
    tcRunOutcome serve(const tRun& run);
    // Registers a handler for the next dialog before the listener runs.
    void answerDialog(bool yes);

    // Created afresh in init and destroyed in cleanup, so no port, reply or dialog handler lasts
    // from one test function or data row to the next.
    std::unique_ptr<SerialBench> bench;
    // Every dialog that was answered since init, in describe's format. serve takes only the part
    // added during its run.
    QStringList dialogsShown;
    // Numbers each run's end marker, so a marker from an earlier run is never taken for this
    // run's.
    int runsServed = 0;
    // How much of the board's received bytes earlier runs have already claimed; serve starts
    // reading from here.
    int wireRead = 0;
};

void tst_ListenOracle::init()
{
    bench.reset(new SerialBench);
    if (!bench->isReady())
        QSKIP("no pseudo-terminal available");
    // Every test function needs an open port; a failure here ends the test before it starts.
    QVERIFY(bench->openPort());
    // A listener that wrongly waits on ends in the abort routine: let the
    // board's shell come back at once, so a fault costs one time-out.
    bench->replyOn(cInterruptLine, cShellPrompt, 0, 1000);
    // init runs before each test function and each data row, so the counters begin at zero for
    // every row.
    dialogsShown.clear();
    runsServed = 0;
    wireRead = 0;
}

void tst_ListenOracle::cleanup()
{
    bench.reset();
}

void tst_ListenOracle::oracleStatesTheRules_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("finalReport");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QStringList>("failures");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QString>("statusLog");
    QTest::addColumn<QString>("warning");

    const QStringList none;
    // The tab before FAIL is trimmed, and only the colon after the verdict splits, so the reason
    // keeps "USB 3: link down".
    QTest::newRow("FAIL after a tab, colons in the reason")
        << QByteArray("TESTFIXTURE:FINISH:\tFAIL:ERR320-1 USB 3: link down\n") << true << int(eFinish) << true << true
        << QStringList{"ERR320-1 USB 3: link down"} << QString() << QByteArray()
        << QString("* FAIL:ERR320-1 USB 3: link down\n----> Fail\n") << QString();
    // When the answer is No, the listener must write "No\n" and the log must mark "[No]". The
    // control characters and line breakers appear in escaped form in both the dialog and the log.
    QTest::newRow("question in visible form, answered No")
        << QByteArray("TESTFIXTURE:RESPOND: \x01" "a\xe2\x80\xa8" "b\xef\xb7\x90\xc2\x85\\n\t\r\n") << false
        << int(eRespond) << false << false << none << QString("\\x01a\\u2028b\\ufdd0\\x85\\n")
        << QByteArray("No\n") << QString("* \\x01a\\u2028b\\ufdd0\\x85\\n [No]\n") << QString();
    QTest::newRow("only white space is trimmed")
        << QByteArray("TESTFIXTURE:PARTIALFAIL:\xe3\x80\x80 x\x1c \xc2\xa0\xe2\x80\xa9\r\n") << true
        << int(ePartialFail) << false << true << QStringList{"x\\x1c"} << QString() << QByteArray()
        << QString("* PARTIALFAIL:x\\x1c\n----> Fail\n") << QString();
    QTest::newRow("tags are case-sensitive")
        << QByteArray("TESTFIXTURE:finish:SUCCESS\n") << true << int(eOtherTag) << false << false << none
        << QString() << QByteArray() << QString("* TESTFIXTURE:finish:SUCCESS\n") << QString();
    // The size is given explicitly because a QByteArray built from a char pointer alone would stop
    // at the first NUL; 24 counts every byte, both NULs included.
    QTest::newRow("NUL bytes dropped first")
        << QByteArray("TESTFIX\0TURE:NOTIFY:a\0b\n", 24) << true << int(eNotify) << false << false << none
        << QString("ab") << QByteArray("\n") << QString("* ab [Ok]\n") << QString();
    // A lower-case tag is not queued, so there is no status line, no dialog and no failure.
    QTest::newRow("without the tag pattern nothing happens")
        << QByteArray("testfixture:FINISH:FAIL:x\n") << true << int(eNotQueued) << false << false << none
        << QString() << QByteArray() << QString() << QString();
    // The run fails, yet no failure text and no status line are expected; the only trace is a Qt
    // warning.
    QTest::newRow("FAIL without a reason warns")
        << QByteArray("TESTFIXTURE:FINISH:FAIL\r\n") << true << int(eFinish) << true << true << none << QString()
        << QByteArray() << QString() << QString("ARM test script missing a failure reason.");
    const QString unreadable = "ERR0-11 The test script's verdict could not be read: '%1'";
    QTest::newRow("a verdict with a zero-width space before it is quoted with it")
        << QByteArray("TESTFIXTURE:FINISH:\xe2\x80\x8b" "FAIL:x\n") << true << int(eFinish) << true << true
        << QStringList{unreadable.arg("\\u200bFAIL")} << QString() << QByteArray()
        << "* " + unreadable.arg("\\u200bFAIL") + "\n----> Fail\n" << QString();
    // The run fails with the unreadable-verdict error, quoting an empty verdict, and a warning is
    // also logged.
    QTest::newRow("a final report without a verdict fails and warns")
        << QByteArray("TESTFIXTURE:FINISH\r\n") << true << int(eFinish) << true << true
        << QStringList{unreadable.arg(QString())} << QString() << QByteArray()
        << "* " + unreadable.arg(QString()) + "\n----> Fail\n" << QString("ARM test script missing a summary result.");
    QTest::newRow("a line without a tag field is shown trimmed")
        << QByteArray(" TESTFIXTURE ready\t\r\n") << true << int(eNoTag) << false << false << none << QString()
        << QByteArray() << QString("* TESTFIXTURE ready\n") << QString();
    QTest::newRow("bytes that are no UTF-8")
        << QByteArray("TESTFIXTURE:NOTIFY:\xff!\n") << true << int(eNotify) << false << false << none
        << QString::fromUtf8("\xef\xbf\xbd!") << QByteArray("\n") << QString::fromUtf8("* \xef\xbf\xbd! [Ok]\n")
        << QString();
}

void tst_ListenOracle::oracleStatesTheRules()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, yes);
    QFETCH(int, kind);
    QFETCH(bool, finalReport);
    QFETCH(bool, fails);
    QFETCH(QStringList, failures);
    QFETCH(QString, dialog);
    QFETCH(QByteArray, written);
    QFETCH(QString, statusLog);
    QFETCH(QString, warning);

    const tcLineOutcome out = outcome(line, yes);
    // queued follows from kind alone: every kind except eNotQueued is queued.
    QCOMPARE(out.queued, kind != eNotQueued);
    QCOMPARE(int(out.kind), kind);
    QCOMPARE(out.finalReport, finalReport);
    QCOMPARE(out.setsFailure, fails);
    QStringList texts;
    for (const tcFailure& failure : out.failures) {
        texts << failure.text;
        // Only a FAIL verdict stops the run.
        QCOMPARE(failure.fatal, kind == eFinish && !failure.text.startsWith("ERR0-11 "));
    }
    QCOMPARE(texts, failures);
    QCOMPARE(out.dialogText, dialog);
    // A null dialog column means no dialog at all. An empty but non-null string would mean a
    // dialog with empty text.
    QCOMPARE(out.dialog == eNoDialog, dialog.isNull());
    QCOMPARE(out.written, written);
    QCOMPARE(out.statusLog, statusLog);
    QCOMPARE(out.warning, warning);
}

void tst_ListenOracle::listenerAgreesWithTheOracle_data()
{
    QTest::addColumn<QByteArrayList>("lines");
    // Each row is a list of lines, which agreeOnEveryRun plays as several runs.
    QTest::newRow("every tag, and lines without one") << tagLines();
    QTest::newRow("every verdict") << verdictLines();
    QTest::newRow("blanks around every field") << blankLines();
    QTest::newRow("other cases of the words") << caseLines();
    QTest::newRow("colons in payloads") << colonLines();
    QTest::newRow("UTF-8 text") << utf8Lines();
    QTest::newRow("control characters and line breakers") << controlLines();
}

void tst_ListenOracle::listenerAgreesWithTheOracle()
{
    QFETCH(QByteArrayList, lines);
    // The result is not used here, because agreeOnRun has already failed the test through qFail.
    agreeOnEveryRun(lines);
}

void tst_ListenOracle::noBreakSpaceInsideATextIsKept()
{
    // At the ends a no-break space is white space and trimmed; inside a text
    // it is an ordinary character that the visible form keeps. The status
    // pane's text shows it as a plain space.
    const QByteArrayList lines = {"TESTFIXTURE:NOTIFY:10\xc2\xa0V rail\n",
                                  "TESTFIXTURE:PARTIALFAIL:10\xc2\xa0V rail low\n",
                                  "TESTFIXTURE:STEP:10\xc2\xa0V\n"};
    // Three lines with no final report among them form one run, which cEndOfRun closes.
    const QList<tRun> runs = plannedRuns(lines);
    QCOMPARE(runs.size(), 1);
    const tcRunOutcome expected = expectedOutcome(runs.first());
    const tcRunOutcome actual = serve(runs.first());
    // The fatal flags are not compared here, only the verdict, the dialogs, the wire and the logs.
    QCOMPARE(actual.result, expected.result);
    QCOMPARE(actual.failures, expected.failures);
    QCOMPARE(actual.dialogs, expected.dialogs);
    QCOMPARE(actual.written, expected.written);
    QCOMPARE(actual.statusLog, expected.statusLog);
}

bool tst_ListenOracle::agreeOnEveryRun(const QByteArrayList& lines)
{
    for (const tRun& run : plannedRuns(lines)) {
        if (!agreeOnRun(run))
            return false;
    }
    return true;
}

bool tst_ListenOracle::agreeOnRun(const tRun& run)
{
    const tcRunOutcome expected = expectedOutcome(run);
    const tcRunOutcome actual = serve(run);
    const QString lines = runDescription(run);
    // qFail records a failure without leaving the function. Returning same lets the && chain stop
    // at the first mismatch, so one failure is reported per run.
    const auto check = [&](bool same, const char* what, const QString& want, const QString& got) {
        if (!same)
            QTest::qFail(qPrintable(mismatch(what, want, got) + lines), __FILE__, __LINE__);
        return same;
    };
    return check(actual.result == expected.result, "verdict", QString::number(expected.result),
                 QString::number(actual.result))
        && check(actual.failures == expected.failures, "failure list", shown(expected.failures),
                 shown(actual.failures))
        && check(actual.fatal == expected.fatal, "fatal flags", shown(expected.fatal), shown(actual.fatal))
        && check(actual.dialogs == expected.dialogs, "dialogs", shown(expected.dialogs), shown(actual.dialogs))
        && check(actual.written == expected.written, "answers written", shown(expected.written),
                 shown(actual.written))
        && check(actual.statusLog == expected.statusLog, "status log", shown(expected.statusLog),
                 shown(actual.statusLog));
}

// Serves one run of lines with a fresh listener, as the script launch does,
// and records what it did.
tcRunOutcome tst_ListenOracle::serve(const tRun& run)
{
    QByteArray bytes;
    for (const tcPlannedLine& line : run) {
        bytes += line.bytes;
        // There is one handler for each expected dialog, registered in line order before runTest,
        // because the dialogs appear while runTest runs.
        if (line.expected.dialog != eNoDialog)
            answerDialog(line.yes);
        if (!line.expected.warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, qPrintable(line.expected.warning));
    }
    // The bench and the panel keep their failures and logs across the runs of one test, so only
    // what follows these counts belongs to this run.
    const int failuresBefore = bench->panel()->failureList().size();
    const int logBefore = bench->statusLog().size();
    const int dialogsBefore = dialogsShown.size();

    tcTestListen listener(bench->panel(), cTag, cTimeoutMs);
    // In serve, the second argument of each testError signal is taken as that failure's fatal
    // flag.
    QSignalSpy errors(&listener, &tcTestStep::testError);
    // The whole run goes out in one write once the listener announces itself, which is why
    // cMaxLinesPerRun keeps runs short.
    bench->writeOnAnnouncement(&listener, bytes);
    tcRunOutcome record;
    record.result = listener.runTest();

    // Everything the fixture wrote has reached the board once a marker
    // written after it has.
    const QByteArray marker = "end of run " + QByteArray::number(++runsServed) + "\n";
    bench->panel()->serialWriteLine(QString::fromLatin1(marker.trimmed()));
    bench->board().waitForReceived(marker);
    const QByteArray wire = bench->board().received();
    // This takes what was received between the previous run's end and this marker. For example,
    // with wireRead at 10 and the marker at 14, the four bytes could be "Yes\n".
    record.written = wire.mid(wireRead, wire.lastIndexOf(marker) - wireRead);
    // Everything received so far, this marker included, now belongs to earlier runs.
    wireRead = wire.size();

    record.failures = bench->panel()->failureList().mid(failuresBefore);
    for (const QList<QVariant>& args : qAsConst(errors))
        record.fatal << args.at(1).toBool();
    // Adds the dialogs that the bench's handler lists as unexpected, so a dialog the reader did
    // not predict shows up as a mismatch.
    record.dialogs = dialogsShown.mid(dialogsBefore) + bench->dialogs().unexpected();
    record.statusLog = bench->statusLog().mid(logBefore);
    return record;
}

// The next dialog of the script: a question gets Yes or No, a notice Ok.
void tst_ListenOracle::answerDialog(bool yes)
{
    // The handler runs when a dialog matching cDialogMatch appears; it records the dialog before
    // answering it, so dialogsShown keeps the order in which dialogs appeared.
    bench->dialogs().custom(cDialogMatch, [this, yes](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        const QString kind = kindOf(box);
        dialogsShown << describe(kind, dialog->windowTitle(), box ? box->text() : QString());
        const QMessageBox::StandardButton answer =
            kind == cQuestionKind ? (yes ? QMessageBox::Yes : QMessageBox::No) : QMessageBox::Ok;
        // For a question or a notice, the chosen button always exists. The fallback is reached
        // only for the other kind, where Escape closes the dialog.
        if (box && box->button(answer))
            box->button(answer)->click();
        else
            QTest::keyClick(dialog, Qt::Key_Escape);
    });
}

QTEST_MAIN(tst_ListenOracle)
#include "tst_listenoracle.moc"
