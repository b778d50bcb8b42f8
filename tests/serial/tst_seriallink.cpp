// The serial console link: reading into chunks and lines, the
// console pane, and the bytes that serialWriteLine puts on the wire.
#include "controller/tctestfixturecontrolwidget.h"
#include "serialbench.h"
#include <QComboBox>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

using tByteList = QList<QByteArray>;
Q_DECLARE_METATYPE(tByteList)

class tst_SerialLink : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void splitsReadsIntoChunksAndLines_data();
    void splitsReadsIntoChunksAndLines();
    void stepsSeeChunkAndLinesBeforeThePane();
    void consolePaneShowsTheBoardInCourier();
    void characterCutBetweenReadsShowsWhole();
    void nulBytesLoseNothingElse();
    void writesOneLine_data();
    void writesOneLine();
    void writesNothingWhileClosed();
    void lineWrittenJustBeforeCloseStillGoesOut();
    void openFailsForAMissingPort();
    void unfinishedLineEndsWithItsRun();
    void lostConsoleIsNoLongerRead();
    void passingReadErrorsKeepTheConsole();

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

void tst_SerialLink::splitsReadsIntoChunksAndLines_data()
{
    QTest::addColumn<tByteList>("reads");
    QTest::addColumn<tByteList>("lines");

    QTest::newRow("three lines, the rest begins the next")
        << tByteList{"ab\ncd\n\nef", "g\n"} << tByteList{"ab\n", "cd\n", "\n", "efg\n"};
    QTest::newRow("login prompt without a line feed") << tByteList{"board login: "} << tByteList{};
    QTest::newRow("line split over three reads")
        << tByteList{"Sys", "tem hal", "ted\n"} << tByteList{"System halted\n"};
    QTest::newRow("carriage return kept")
        << tByteList{"root@board:~# ls\r\n", "a\r\nb\r\n"} << tByteList{"root@board:~# ls\r\n", "a\r\n", "b\r\n"};
    QTest::newRow("empty lines") << tByteList{"\n\n"} << tByteList{"\n", "\n"};
}

void tst_SerialLink::splitsReadsIntoChunksAndLines()
{
    QFETCH(tByteList, reads);
    QFETCH(tByteList, lines);
    QVERIFY(bench->openPort());
    QSignalSpy chunks(bench->panel(), &tcTestFixtureControlWidget::receivedSerialData);
    QSignalSpy lineSpy(bench->panel(), &tcTestFixtureControlWidget::receivedSerialLine);

    // One read at a time: the next write only after the panel read this one.
    for (int i = 0; i < reads.size(); ++i) {
        bench->board().write(reads.at(i));
        QTRY_COMPARE_WITH_TIMEOUT(chunks.size(), i + 1, 5000);
        QCOMPARE(chunks.at(i).at(0).toByteArray(), reads.at(i));
    }
    QTest::qWait(20);
    QCOMPARE(chunks.size(), reads.size());

    tByteList got;
    for (const QList<QVariant>& args : qAsConst(lineSpy))
        got << args.at(0).toByteArray();
    QCOMPARE(got, lines);
}

// Regression: text after a NUL byte vanished from the pane, the console log
// and the steps' matching, since the conversion to text ends at a NUL.
void tst_SerialLink::nulBytesLoseNothingElse()
{
    QVERIFY(bench->openPort());
    QSignalSpy chunks(bench->panel(), &tcTestFixtureControlWidget::receivedSerialData);
    QSignalSpy lines(bench->panel(), &tcTestFixtureControlWidget::receivedSerialLine);

    bench->board().write(QByteArray("TESTFIX\0TURE:FINISH:\0SUCCESS\n\0board login:", 43));
    QTRY_COMPARE_WITH_TIMEOUT(bench->consolePane(), QString("TESTFIXTURE:FINISH:SUCCESS\nboard login:"), 5000);
    QCOMPARE(chunks.size(), 1);
    QCOMPARE(chunks.at(0).at(0).toByteArray(), QByteArray("TESTFIXTURE:FINISH:SUCCESS\nboard login:"));
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.at(0).at(0).toByteArray(), QByteArray("TESTFIXTURE:FINISH:SUCCESS\n"));

    // NUL bytes alone are no input at all.
    bench->board().write(QByteArray(3, '\0'));
    QTest::qWait(50);
    QCOMPARE(chunks.size(), 1);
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

void tst_SerialLink::writesOneLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("wire");

    QTest::newRow("login name") << "root" << QByteArray("root\n");
    QTest::newRow("empty line") << "" << QByteArray("\n");
    QTest::newRow("interrupt character") << QString(QChar(3)) << QByteArray("\x03\n");
    QTest::newRow("cut at the first NUL") << QString::fromUtf8("ab\0cd", 5) << QByteArray("ab\n");
    QTest::newRow("UTF-8") << QString::fromUtf8("gr\xc3\xbc\xc3\x9f") << QByteArray("gr\xc3\xbc\xc3\x9f\n");
    QTest::newRow("no carriage return added") << "poweroff" << QByteArray("poweroff\n");
}

void tst_SerialLink::writesOneLine()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, wire);
    QVERIFY(bench->openPort());
    bench->panel()->serialWriteLine(text);
    // A marker line shows where the bytes of the line under test end.
    bench->panel()->serialWriteLine("END");
    QVERIFY(bench->board().waitForReceived("END\n"));
    QCOMPARE(bench->board().received(), wire + "END\n");
}

void tst_SerialLink::writesNothingWhileClosed()
{
    bench->panel()->serialWriteLine("root");
    QVERIFY(bench->openPort());
    bench->panel()->serialWriteLine("END");
    QVERIFY(bench->board().waitForReceived("END\n"));
    QCOMPARE(bench->board().received(), QByteArray("END\n"));
}

// Regression: closing the port dropped the bytes still in its write buffer,
// so the last answer of a run could never reach the board.
void tst_SerialLink::lineWrittenJustBeforeCloseStillGoesOut()
{
    QVERIFY(bench->openPort());
    bench->panel()->serialWriteLine("poweroff");
    bench->panel()->closeSerialPort();
    QVERIFY(bench->board().waitForReceived("poweroff\n", 2000));
    QCOMPARE(bench->board().received(), QByteArray("poweroff\n"));
}

void tst_SerialLink::openFailsForAMissingPort()
{
    auto* box = bench->panel()->findChild<QComboBox*>("serialPortComboBox");
    box->addItem("/dev/no-such-port");
    box->setCurrentText("/dev/no-such-port");
    QVERIFY(!bench->openPort());
    QVERIFY(!bench->panel()->isSerialPortOpen());
    // A line written to the port that did not open goes nowhere and opens nothing.
    bench->panel()->serialWriteLine("root");
    QVERIFY(!bench->panel()->isSerialPortOpen());
    QVERIFY(!bench->board().waitForReceived("root", 500));
    QVERIFY(bench->board().received().isEmpty());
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
                             "arrive; the steps that wait for it will time out.\n";
    QCOMPARE(bench->statusLog(), notice);
    QTest::qWait(300);
    // Said once.
    QCOMPARE(bench->statusLog(), notice);
    // Writing to the lost line is harmless.
    bench->panel()->serialWriteLine("poweroff");
    bench->panel()->closeSerialPort();
}

// A passing fault fails one read and the line reads on; only read errors in
// a row with no byte between them mean the far end is gone. A pty cannot
// make a single read fail, so the port's own error signal is raised here.
void tst_SerialLink::passingReadErrorsKeepTheConsole()
{
    QVERIFY(bench->openPort());
    auto* port = bench->panel()->findChild<QSerialPort*>();
    QVERIFY(port);
    QSignalSpy chunks(bench->panel(), &tcTestFixtureControlWidget::receivedSerialData);
    for (const QByteArray& between : {QByteArray("a"), QByteArray("b")}) {
        emit port->errorOccurred(QSerialPort::ReadError);
        emit port->errorOccurred(QSerialPort::ReadError);
        bench->board().write(between);
        QTRY_VERIFY_WITH_TIMEOUT(!chunks.isEmpty() && chunks.last().at(0).toByteArray() == between, 5000);
    }
    QTest::qWait(50);
    QVERIFY(bench->panel()->isSerialPortOpen());
    QCOMPARE(bench->statusLog(), QString());

    for (int i = 0; i < 3; ++i)
        emit port->errorOccurred(QSerialPort::ReadError);
    QTRY_VERIFY_WITH_TIMEOUT(!bench->panel()->isSerialPortOpen(), 5000);
    QVERIFY(bench->statusLog().startsWith("* Lost the serial console: "));
}

QTEST_MAIN(tst_SerialLink)
#include "tst_seriallink.moc"
