// Console lines of the board's test script through the listener's line
// handling, with the real operator dialogs answered at once. Whatever the
// board sends, the fixture only ever answers "Yes", "No" or an empty line:
// no text from the board reaches a command. And every line does what the
// protocol's reference reader says it must: the same failures, dialog,
// answers on the wire and status-log text.
#include "common/protocoloracle.h"
#include "controller/tctestfixturecontrolwidget.h"
#include "fuzzsupport.h"
#include "steps/tctestlisten.h"
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace {
const QString cTagPattern = QStringLiteral("TESTFIXTURE");
constexpr int cTimeoutMs = 45000;
const QStringList cAnswers = {QStringLiteral("Yes"), QStringLiteral("No"), QString()};
const QByteArray cLineEnd = QByteArrayLiteral("\n");
// The panel keeps every error and status line of a session; a fresh one now
// and then keeps memory flat over millions of inputs.
constexpr int cInputsPerPanel = 500;

// How the operator answers an input's dialogs, chosen by its first byte:
// Yes (and OK), No (and OK), or every button in turn, Cancel and its
// confirmation included. The reader is told the answer in the first two
// ways; in the third it is held to the lines that raise no dialog.
enum teOperator { eAnswersYes, eAnswersNo, eRotates, cOperatorKinds };

// What the fixture did while one line was fed.
struct tcDone
{
    QStringList failures;
    QList<bool> fatal;
    QStringList dialogs;
    QByteArray written;
    QString statusLog;
};
tcDone done;

QString dialogEntry(tnProtocolOracle::teDialogKind kind, const QString& title, const QString& text)
{
    return QString::number(int(kind)) + " " + title + " | " + text;
}

// Notes each message box as it is shown (the operator answers it a moment
// later).
class tcDialogRecorder : public QObject
{
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = event->type() == QEvent::Show ? qobject_cast<QMessageBox*>(watched) : nullptr;
        if (box) {
            const tnProtocolOracle::teDialogKind kind =
                box->button(QMessageBox::Yes) ? tnProtocolOracle::eQuestion : tnProtocolOracle::eNotice;
            done.dialogs << dialogEntry(kind, box->windowTitle(), box->text());
        }
        return false;
    }
};

// The listener as a run drives it: lines are queued by its token match and
// handled in batches.
class tcFuzzedListen : public tcTestListen
{
public:
    using tcTestListen::tcTestListen;

    // Returns whether the line held the final report.
    bool feed(const QByteArray& line)
    {
        bool finalReport = false;
        parseForToken(line);
        while (!received.isEmpty())
            finalReport = handleLine(received.takeFirst()) || finalReport;
        matched = false;
        return finalReport;
    }
};

// Plain pointers, kept until the process ends: a panel destroyed by a static
// destructor would outlive the host's settings store.
tcTestFixtureControlWidget* panel = nullptr;
tcFuzzedListen* listener = nullptr;
int inputs = 0;

void freshPanel()
{
    delete listener;
    listener = nullptr;
    delete panel;
    panel = fuzz::newPanel().release();
}

// A listener per input, so that its failure flag says what this input did.
void freshListener()
{
    delete listener;
    listener = new tcFuzzedListen(panel, cTagPattern, cTimeoutMs);
    QObject::connect(listener, &tcTestSerial::serialWriteLine, listener, [](const QString& asCmd) {
        if (!cAnswers.contains(asCmd))
            fuzz::fail("a text other than an answer was written to the board");
        done.written += asCmd.toUtf8() + cLineEnd;
    });
    QObject::connect(listener, &tcTestStep::testError, listener,
                     [](const QString&, bool fatal) { done.fatal << fatal; });
}

[[noreturn]] void disagree(const char* what, const QByteArray& line, const QString& expected, const QString& actual)
{
    std::fprintf(stderr, "line: %s\nexpected: %s\nactual:   %s\n", qPrintable(tnProtocolOracle::visible(QString::fromUtf8(line))),
                 qPrintable(tnProtocolOracle::visible(expected)), qPrintable(tnProtocolOracle::visible(actual)));
    fuzz::fail(what);
}

void check(bool same, const char* what, const QByteArray& line, const QString& expected, const QString& actual)
{
    if (!same)
        disagree(what, line, expected, actual);
}

// Feeds one line as the serial link delivers it and holds the listener to
// the reader.
void feedAndCompare(const QByteArray& line, teOperator answers)
{
    const tnProtocolOracle::tcLineOutcome expected = tnProtocolOracle::outcome(line, answers != eAnswersNo);
    done = tcDone();
    const int failuresBefore = panel->failureList().size();
    const int logBefore = panel->statusLogText().size();
    const bool failedBefore = listener->hasFailed();

    const bool finalReport = listener->feed(line);

    if (answers == eRotates && expected.dialog != tnProtocolOracle::eNoDialog)
        return;
    done.failures = panel->failureList().mid(failuresBefore);
    done.statusLog = panel->statusLogText().mid(logBefore);
    QStringList failures;
    QList<bool> fatal;
    for (const tnProtocolOracle::tcFailure& failure : expected.failures) {
        failures << failure.text;
        fatal << failure.fatal;
    }
    const QStringList dialogs = expected.dialog == tnProtocolOracle::eNoDialog
        ? QStringList()
        : QStringList{dialogEntry(expected.dialog, expected.dialogTitle, expected.dialogText)};

    check(finalReport == expected.finalReport, "final report differs from the reader's", line,
          QString::number(expected.finalReport), QString::number(finalReport));
    check(listener->hasFailed() == (failedBefore || expected.setsFailure), "failure flag differs from the reader's",
          line, QString::number(expected.setsFailure), QString::number(listener->hasFailed()));
    check(done.failures == failures, "failures differ from the reader's", line, failures.join(" / "),
          done.failures.join(" / "));
    check(done.fatal == fatal, "fatal flags differ from the reader's", line, QString::number(fatal.count(true)),
          QString::number(done.fatal.count(true)));
    check(done.dialogs == dialogs, "dialogs differ from the reader's", line, dialogs.join(" / "),
          done.dialogs.join(" / "));
    check(done.written == expected.written, "answers differ from the reader's", line,
          QString::fromUtf8(expected.written), QString::fromUtf8(done.written));
    check(done.statusLog == expected.statusLog, "status log differs from the reader's",
          line, expected.statusLog, done.statusLog);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialise();
    qApp->installEventFilter(new tcDialogRecorder);
    freshPanel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (++inputs % cInputsPerPanel == 0)
        freshPanel();
    freshListener();
    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const unsigned first = size > 0 ? data[0] : 0;
    const auto answers = teOperator(first % cOperatorKinds);
    fuzz::setPreferredAnswers(answers == eAnswersYes  ? QMessageBox::Yes | QMessageBox::Ok
                              : answers == eAnswersNo ? QMessageBox::No | QMessageBox::Ok
                                                      : QMessageBox::StandardButtons(QMessageBox::NoButton));
    fuzz::setAnswerSeed(first / cOperatorKinds);
    // Cut as the serial link cuts: NUL bytes dropped first, then each line
    // keeps its line feed.
    bytes.replace(QByteArray(1, '\0'), QByteArray());
    int start = 0;
    while (start < bytes.size()) {
        int end = bytes.indexOf('\n', start);
        end = end < 0 ? bytes.size() : end + 1;
        feedAndCompare(bytes.mid(start, end - start), answers);
        start = end;
    }
    return 0;
}
