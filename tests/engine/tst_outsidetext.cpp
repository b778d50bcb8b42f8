// Text from outside the fixture (the board's lines and reasons, the
// operator's fields, a scanned label, a cancel reason) can neither start a
// line nor draw a box in the status log, the console log or the summary
// record: every code point, through the real paths of a run.
#include "engineharness.h"
#include "steps/tctestlisten.h"
#include "testfixtureconstants.h"
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {
const QString cTag = QStringLiteral("TESTFIXTURE");
constexpr int cListenMs = 45000;
// Code points per board line: long lines, a few hundred of them.
constexpr int cBoardChunk = 2048;
// A line edit holds at most this many characters, with room for a prefix.
constexpr int cFieldChunk = 32000;
const QString cPartNumber = QStringLiteral("80-004410");

// What a reader of a text file, a text document or a pane may take for the
// end of a line; stated here on its own, apart from the product's rule.
bool endsALine(uint c)
{
    return c == 0x0a || c == 0x0b || c == 0x0c || c == 0x0d || (c >= 0x1c && c <= 0x1e) || c == 0x85
        || c == 0x2028 || c == 0x2029 || c == 0xfdd0 || c == 0xfdd1;
}

// The lines of a text, a CR LF counting once.
int lineCount(const QString& text)
{
    int lines = 0;
    const QVector<uint> points = text.toUcs4();
    for (int i = 0; i < points.size(); ++i) {
        if (points[i] == '\r' && i + 1 < points.size() && points[i + 1] == '\n')
            continue;
        if (endsALine(points[i]))
            ++lines;
    }
    return lines;
}

// Each character that ends a line in the text other than a line feed, for
// the failure message.
QString strayLineEnds(const QString& text)
{
    QStringList found;
    for (uint c : text.toUcs4()) {
        if (c != '\n' && endsALine(c) && found.size() < 10)
            found << QString::number(c, 16);
    }
    if (!found.isEmpty()) {
        const int at = text.indexOf(QChar(found.first().toUInt(nullptr, 16)));
        found << visibleText(text.mid(qMax(0, at - 40), 80));
    }
    return found.join(' ');
}

// Every code point but the surrogates (which no UTF-8 or UTF-16 text can
// hold alone) and those in `left`, in pieces of `size` code points.
QStringList everyCodePoint(int size, const QVector<uint>& left = {})
{
    QStringList pieces;
    QVector<uint> piece;
    for (uint c = 0; c <= 0x10ffff; ++c) {
        if ((c >= 0xd800 && c <= 0xdfff) || left.contains(c))
            continue;
        piece << c;
        if (piece.size() == size) {
            pieces << QString::fromUcs4(piece.constData(), piece.size());
            piece.clear();
        }
    }
    if (!piece.isEmpty())
        pieces << QString::fromUcs4(piece.constData(), piece.size());
    return pieces;
}

// The characters that end lines, each on its own.
QString lineEnders()
{
    QString text;
    for (uint c : {0x0bu, 0x0cu, 0x0du, 0x1cu, 0x1du, 0x1eu, 0x85u, 0x2028u, 0x2029u, 0xfdd0u, 0xfdd1u})
        text += QChar(c);
    return text;
}

QString readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The line counts of a run's three text records.
struct tsLines
{
    int status = 0;
    int console = 0;
    int summary = 0;
};

tsLines linesOfLastRun(const EngineHarness& h)
{
    const tcRunRecord& record = h.panel()->lastRunRecord();
    return {lineCount(readFile(record.statusLogFile)), lineCount(readFile(record.consoleLogFile)),
            lineCount(readFile(record.summaryFile))};
}

// Presses "Run Tests" for the harness's device and checks that a run
// ended (a run leaves the device's serial number at 0).
void runOnce(EngineHarness& h)
{
    if (h.serialSpin()->value() == 0)
        h.serialSpin()->setValue(EngineHarness::cDeviceSerial);
    const int before = h.panel()->runsEnded();
    h.clickRun();
    QCOMPARE(h.panel()->runsEnded(), before + 1);
}

// Keys as a person or a keyboard-wedge scanner sends them, to the widget
// that has the focus: the application's event filters see them first.
void sendKeys(QWidget* target, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &release);
    }
}

void sendKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
}
} // namespace

class tst_OutsideText : public QObject
{
    Q_OBJECT

private slots:
    void boardLinesAndReasons();
    void operatorFields();
    void scannedLabel();
    void cancelReasonTyped();
    void everyCodePointInACancelReason();

private:
    // One run whose script prints each piece in a plain tagged line and in a
    // PARTIALFAIL reason, then succeeds.
    tsLines runBoardScript(EngineHarness& h, const QStringList& pieces);
    // One run cancelled with a custom reason: typed as keys, or put into
    // the field whole (a paste, a scan into the field).
    tsLines runCancelledWith(EngineHarness& h, const QString& reason, bool typed);
};

tsLines tst_OutsideText::runBoardScript(EngineHarness& h, const QStringList& pieces)
{
    QByteArray script;
    for (const QString& piece : pieces) {
        script += "TESTFIXTURE:OUT:" + piece.toUtf8() + "\n";
        script += "TESTFIXTURE:PARTIALFAIL:ERR1-1 " + piece.toUtf8() + "\n";
    }
    script += "TESTFIXTURE:FINISH:SUCCESS\n";
    auto* listener = new tcTestListen(h.panel(), cTag, cListenMs);
    listener->setName("Script");
    bool sent = false;
    // Once the listener listens: the board's output is larger than the
    // terminal's buffer, and writing it runs the event loop.
    QObject::connect(listener, &tcTestStep::log, &h.board(), [&](const QString&, const QString& text) {
        if (!sent && !text.isEmpty()) {
            sent = true;
            QTimer::singleShot(0, &h.board(), [&h, script] { h.board().write(script); });
        }
    });
    h.useSteps({listener});
    runOnce(h);
    return linesOfLastRun(h);
}

// Every code point in a board line and in a PARTIALFAIL reason, through a
// real pseudo-terminal: the records have exactly the lines of the same run
// with plain text, and no line end but a line feed.
void tst_OutsideText::boardLinesAndReasons()
{
    // A line feed ends the board's line on the wire; it cannot be inside one.
    const QStringList pieces = everyCodePoint(cBoardChunk, {'\n'});
    QStringList plain;
    for (int i = 0; i < pieces.size(); ++i)
        plain << QStringLiteral("x");

    EngineHarness h;
    const tsLines expected = runBoardScript(h, plain);
    QCOMPARE(h.panel()->failureList().size(), pieces.size());
    const tsLines got = runBoardScript(h, pieces);

    const tcRunRecord& record = h.panel()->lastRunRecord();
    const QString status = readFile(record.statusLogFile);
    QVERIFY2(strayLineEnds(status).isEmpty(), qPrintable(strayLineEnds(status)));
    QCOMPARE(got.status, expected.status);
    // The summary file gains one record a run.
    QCOMPARE(got.summary, expected.summary + 1);
    // The console log keeps the board's own line ends: the carriage return
    // among the code points ends a line there (it is sent twice, in both
    // lines of its piece), and nothing else does.
    const QString console = readFile(record.consoleLogFile);
    QVERIFY2(strayLineEnds(console).isEmpty(), qPrintable(strayLineEnds(console)));
    QCOMPARE(got.console, expected.console + 2);
    QCOMPARE(h.panel()->failureList().size(), pieces.size());
    // The link drops NUL bytes; every other control character is shown.
    QVERIFY(status.contains("* PARTIALFAIL:ERR1-1 \\x01\\x02\\x03"));
    QVERIFY(status.contains("\\u2028\\u2029"));
    QVERIFY(status.contains("\\ufdd0\\ufdd1"));
}

// Every code point in the operator's text fields (the part numbers, which
// are checked only for their prefix), a run at a time.
void tst_OutsideText::operatorFields()
{
    EngineHarness h;
    h.useSteps({h.scripted(ePass)});
    runOnce(h);
    const tsLines expected = linesOfLastRun(h);
    QVERIFY(h.panel()->lastRunPassed());

    const QStringList pieces = everyCodePoint(cFieldChunk);
    const char* const fields[] = {"partNumLineEdit", "daughterCardPnLineEdit", "mainBoardPnLineEdit"};
    for (int i = 0; i < pieces.size(); i += 3) {
        for (int f = 0; f < 3 && i + f < pieces.size(); ++f)
            h.lineEdit(fields[f])->setText(cPartNumber + pieces.at(i + f));
        h.useSteps({h.scripted(ePass)});
        runOnce(h);
        QVERIFY2(h.panel()->lastRunPassed(), qPrintable(QString("pieces from %1").arg(i)));
        const tsLines got = linesOfLastRun(h);
        QCOMPARE(got.status, expected.status);
        // The summary file gains one record a run.
        QCOMPARE(got.summary, expected.summary + 1 + i / 3);
    }
}

// A scanner sends its label as keys into whatever has the focus: the
// characters the label grabber does not take land in that field (here the
// part number, open for editing as in debug mode).
void tst_OutsideText::scannedLabel()
{
    EngineHarness h;
    h.useSteps({h.scripted(ePass)});
    runOnce(h);
    const tsLines expected = linesOfLastRun(h);

    QLineEdit* focused = h.lineEdit("partNumLineEdit");
    focused->setEnabled(true);
    sendKey(focused, Qt::Key_B, Qt::ControlModifier, QString(QChar(0x02)));
    sendKeys(focused, "2002," + lineEnders() + "80-004410,Daughter," + lineEnders() + "12-34-567,B");
    sendKey(focused, Qt::Key_Return, Qt::NoModifier, "\r");
    QCOMPARE(h.spin("daughterCardSnSpinBox")->value(), 2002);
    QVERIFY2(focused->text().contains(QChar(0x2028)), qPrintable(focused->text()));

    h.useSteps({h.scripted(ePass)});
    runOnce(h);
    const tsLines got = linesOfLastRun(h);
    QCOMPARE(got.status, expected.status);
    QCOMPARE(got.summary, expected.summary + 1);
}

tsLines tst_OutsideText::runCancelledWith(EngineHarness& h, const QString& reason, bool typed)
{
    h.answers().custom("Cancellation Reason", [reason, typed](QWidget* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>("customReasonLineEdit");
        if (typed)
            sendKeys(edit, reason);
        else
            edit->setText(reason);
        dialog->findChild<QPushButton*>("okPushButton")->click();
    });
    tcWaitingStep* waiting = nullptr;
    waiting = new tcWaitingStep(h.panel(), [&] { emit waiting->cancelTests(); });
    h.useSteps({waiting});
    runOnce(h);
    return linesOfLastRun(h);
}

void tst_OutsideText::cancelReasonTyped()
{
    EngineHarness h;
    const tsLines expected = runCancelledWith(h, "x", true);
    const QString forged = "Smoke" + QString(QChar(0x2028)) + "+----" + QChar(0x2028)
                         + "| Test Set Summary: Succeeded" + lineEnders();
    const tsLines got = runCancelledWith(h, forged, true);
    QVERIFY(h.answers().allAnswered());
    const QString status = readFile(h.panel()->lastRunRecord().statusLogFile);
    // A line edit takes no control character from the keyboard; the line
    // and paragraph separators it does take are shown, or trimmed at the end
    // as the blanks they also are.
    const QString shown = "ERR0-2 Smoke\\u2028+----\\u2028| Test Set Summary: Succeeded";
    QVERIFY2(status.endsWith("    " + shown + "\n"), qPrintable(status.right(200)));
    // The failure list is what the results database keeps.
    QCOMPARE(h.panel()->failureList().last(), shown);
    QCOMPARE(got.status, expected.status);
    QCOMPARE(got.summary, expected.summary + 1);
}

void tst_OutsideText::everyCodePointInACancelReason()
{
    EngineHarness h;
    const tsLines expected = runCancelledWith(h, "x", false);
    const QStringList pieces = everyCodePoint(cFieldChunk);
    for (int i = 0; i < pieces.size(); ++i) {
        const tsLines got = runCancelledWith(h, pieces.at(i), false);
        QVERIFY2(h.panel()->failureList().last().startsWith("ERR0-2 "), qPrintable(QString::number(i)));
        QCOMPARE(got.status, expected.status);
        QCOMPARE(got.summary, expected.summary + 1 + i);
    }
    QVERIFY(h.answers().allAnswered());
}

QTEST_MAIN(tst_OutsideText)
#include "tst_outsidetext.moc"
