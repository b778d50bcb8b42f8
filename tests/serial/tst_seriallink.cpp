// The serial console as the panel shows it: the steps see the board's
// bytes and lines before the pane does, the pane's font and text, a run's
// fresh start, and the loss of the console in the status log. The console's
// own rules are held in tst_serialconsole.
#include "controller/tctestfixturecontrolwidget.h"
#include "serialbench.h"
#include <QComboBox>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>


class tst_SerialLink : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void stepsSeeChunkAndLinesBeforeThePane();
    void consolePaneShowsTheBoardInCourier();
    void characterCutBetweenReadsShowsWhole();
    void unfinishedLineEndsWithItsRun();
    void lostConsoleIsNoLongerRead();

private:
    std::unique_ptr<SerialBench> bench;
};

void tst_SerialLink::init()
{
    bench.reset(new SerialBench);
    if (!bench->isReady())
        QSKIP("no pseudo-terminal available");
}

void tst_SerialLink::cleanup()
{
    bench.reset();
}

void tst_SerialLink::stepsSeeChunkAndLinesBeforeThePane()
{
    QVERIFY(bench->openPort());
    auto* pane = bench->panel()->findChild<QTextEdit*>("consoleText");
    QStringList events;
    connect(bench->panel(), &tcTestFixtureControlWidget::receivedSerialData, this,
            [&](const QByteArray& data) { events << "chunk " + data + " | pane " + pane->toPlainText(); });
    connect(bench->panel(), &tcTestFixtureControlWidget::receivedSerialLine, this,
            [&](const QByteArray& data) { events << "line " + data.trimmed() + " | pane " + pane->toPlainText(); });

    bench->board().write("one\ntwo\nthr");
    QTRY_COMPARE_WITH_TIMEOUT(bench->consolePane(), QString("one\ntwo\nthr"), 5000);
    QCOMPARE(events, (QStringList{"chunk one\ntwo\nthr | pane ", "line one | pane ", "line two | pane "}));

    bench->board().write("ee\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(bench->consolePane(), QString("one\ntwo\nthree\n"), 5000);
    QCOMPARE(events.size(), 5);
    QCOMPARE(events.at(4), QString("line three | pane one\ntwo\nthr"));
}

void tst_SerialLink::consolePaneShowsTheBoardInCourier()
{
    QVERIFY(bench->openPort());
    bench->board().write("usb3board login: ");
    QTRY_COMPARE_WITH_TIMEOUT(bench->consolePane(), QString("usb3board login: "), 5000);
    auto* pane = bench->panel()->findChild<QTextEdit*>("consoleText");
    QTextCursor at(pane->document());
    at.setPosition(1);
    QCOMPARE(at.charFormat().fontFamily(), QString("Courier"));
    at.movePosition(QTextCursor::End);
    QCOMPARE(at.charFormat().fontFamily(), QString("Courier"));
}

void tst_SerialLink::characterCutBetweenReadsShowsWhole()
{
    QVERIFY(bench->openPort());
    QSignalSpy chunks(bench->panel(), &tcTestFixtureControlWidget::receivedSerialData);
    bench->board().write("23 \xc2");
    QTRY_COMPARE_WITH_TIMEOUT(chunks.size(), 1, 5000);
    bench->board().write("\xb0" "C\n");
    QTRY_COMPARE_WITH_TIMEOUT(chunks.size(), 2, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(bench->consolePane(), QString::fromUtf8("23 \xc2\xb0" "C\n"), 5000);
}

// The first line of a run is the board's first line in it, never the tail
// of a line the last run saw begin.
void tst_SerialLink::unfinishedLineEndsWithItsRun()
{
    QSignalSpy chunks(bench->panel(), &tcTestFixtureControlWidget::receivedSerialData);
    QSignalSpy lines(bench->panel(), &tcTestFixtureControlWidget::receivedSerialLine);
    QVERIFY(bench->runInsideRun([&] {
        bench->board().write("usb3board login: roo");
        QTRY_COMPARE_WITH_TIMEOUT(chunks.size(), 1, 5000);
    }));
    QCOMPARE(chunks.size(), 1);
    QVERIFY(lines.isEmpty());

    QVERIFY(bench->runInsideRun([&] {
        bench->board().write("TESTFIXTURE:START\n");
        QTRY_COMPARE_WITH_TIMEOUT(lines.size(), 1, 5000);
    }));
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.at(0).at(0).toByteArray(), QByteArray("TESTFIXTURE:START\n"));
}

// Regression: a line whose far end went away (adapter unplugged, the pty's
// master closed) reported itself readable for ever, and the panel read it
// some ten thousand times a second for the rest of the run.
void tst_SerialLink::lostConsoleIsNoLongerRead()
{
    QVERIFY(bench->openPort());
    bench->board().write("usb3board login: ");
    QTRY_COMPARE_WITH_TIMEOUT(bench->consolePane(), QString("usb3board login: "), 5000);

    bench->board().close();
    // A closed port has nothing left to read.
    QTRY_VERIFY_WITH_TIMEOUT(!bench->panel()->isSerialPortOpen(), 5000);
    const QString notice = "* Lost the serial console: the board's side of " + bench->panel()->serialPortName()
                           + " went away (cable or adapter unplugged). No more output from the board can "
                             "arrive; each step that needs the console fails at once.\n";
    QCOMPARE(bench->statusLog(), notice);
    QTest::qWait(300);
    // Said once.
    QCOMPARE(bench->statusLog(), notice);
    // Writing to the lost line is harmless.
    bench->panel()->serialWriteLine("poweroff");
    bench->panel()->closeSerialPort();
}

QTEST_MAIN(tst_SerialLink)
#include "tst_seriallink.moc"
