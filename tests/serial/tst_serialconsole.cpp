// The serial console alone, on a real pseudo-terminal: reads cut into
// bytes, lines and text, the bytes a line puts on the wire, closing, and
// the decision that the board's side of the line went away.
#include "common/ptyboard.h"
#include "console/tcserialconsole.h"
#include <QSerialPort>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using tByteList = QList<QByteArray>;
Q_DECLARE_METATYPE(tByteList)

namespace {
tByteList byteArgs(const QSignalSpy& spy)
{
    tByteList got;
    for (const QList<QVariant>& args : spy)
        got << args.at(0).toByteArray();
    return got;
}

QString textArgs(const QSignalSpy& spy)
{
    QString got;
    for (const QList<QVariant>& args : spy)
        got += args.at(0).toString();
    return got;
}
} // namespace

class tst_SerialConsole : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void splitsReadsIntoChunksLinesAndText_data();
    void splitsReadsIntoChunksLinesAndText();
    void nulBytesLoseNothingElse();
    void longLineHandedOnCut_data();
    void longLineHandedOnCut();
    void longLineKeptFromItsLastTag();
    void clearedBuffersStartAfresh();
    void writesOneLine_data();
    void writesOneLine();
    void writesNothingWhileClosed();
    void lineWrittenJustBeforeCloseStillGoesOut();
    void openFailsForAMissingPort();
    void farEndGoneIsLostOnce();
    void portErrorsThatLoseTheConsole_data();
    void portErrorsThatLoseTheConsole();
    void openAgainAfterALoss();
    void followsTheBoardToARestart_data();
    void followsTheBoardToARestart();
    void restartIsForgottenAtTheNextOpen();

private:
    // Writes one read's worth and waits until the console has read it.
    void deliver(const QByteArray& bytes);

    std::unique_ptr<PtyBoard> board;
    std::unique_ptr<tcSerialConsole> console;
    std::unique_ptr<QSignalSpy> chunks;
    std::unique_ptr<QSignalSpy> lines;
    std::unique_ptr<QSignalSpy> texts;
    std::unique_ptr<QSignalSpy> losses;
};

void tst_SerialConsole::init()
{
    board.reset(new PtyBoard);
    if (!board->isOpen())
        QSKIP("no pseudo-terminal available");
    console.reset(new tcSerialConsole);
    console->setPortName(board->slavePath());
    chunks.reset(new QSignalSpy(console.get(), &tcSerialConsole::dataReceived));
    lines.reset(new QSignalSpy(console.get(), &tcSerialConsole::lineReceived));
    texts.reset(new QSignalSpy(console.get(), &tcSerialConsole::textReceived));
    losses.reset(new QSignalSpy(console.get(), &tcSerialConsole::lost));
}

void tst_SerialConsole::cleanup()
{
    chunks.reset();
    lines.reset();
    texts.reset();
    losses.reset();
    // The console goes first: its port must not outlive the board's side.
    console.reset();
    board.reset();
}

void tst_SerialConsole::deliver(const QByteArray& bytes)
{
    const int before = chunks->size();
    board->write(bytes);
    QTRY_COMPARE_WITH_TIMEOUT(chunks->size(), before + 1, 5000);
}

void tst_SerialConsole::splitsReadsIntoChunksLinesAndText_data()
{
    QTest::addColumn<tByteList>("reads");
    QTest::addColumn<tByteList>("lines");
    QTest::addColumn<QString>("text");

    QTest::newRow("three lines, the rest begins the next")
        << tByteList{"ab\ncd\n\nef", "g\n"} << tByteList{"ab\n", "cd\n", "\n", "efg\n"} << "ab\ncd\n\nefg\n";
    QTest::newRow("login prompt without a line feed") << tByteList{"board login: "} << tByteList{}
                                                      << "board login: ";
    QTest::newRow("line split over three reads")
        << tByteList{"Sys", "tem hal", "ted\n"} << tByteList{"System halted\n"} << "System halted\n";
    QTest::newRow("carriage return kept")
        << tByteList{"root@board:~# ls\r\n", "a\r\nb\r\n"} << tByteList{"root@board:~# ls\r\n", "a\r\n", "b\r\n"}
        << "root@board:~# ls\r\na\r\nb\r\n";
    QTest::newRow("empty lines") << tByteList{"\n\n"} << tByteList{"\n", "\n"} << "\n\n";
    QTest::newRow("character cut between reads")
        << tByteList{"23 \xc2", "\xb0" "C\n"} << tByteList{"23 \xc2\xb0" "C\n"} << QString::fromUtf8("23 \xc2\xb0" "C\n");
}

void tst_SerialConsole::splitsReadsIntoChunksLinesAndText()
{
    QFETCH(tByteList, reads);
    QFETCH(tByteList, lines);
    QFETCH(QString, text);
    QVERIFY(console->open());
    // One read at a time: the next write only after the console read this one.
    for (const QByteArray& read : qAsConst(reads))
        deliver(read);
    QTest::qWait(20);
    QCOMPARE(byteArgs(*chunks), reads);
    QCOMPARE(byteArgs(*this->lines), lines);
    QCOMPARE(textArgs(*texts), text);
}

// Regression: text after a NUL byte vanished from the pane, the console log
// and the steps' matching, since the conversion to text ends at a NUL.
void tst_SerialConsole::nulBytesLoseNothingElse()
{
    QVERIFY(console->open());
    deliver(QByteArray("TESTFIX\0TURE:FINISH:\0SUCCESS\n\0board login:", 43));
    QCOMPARE(byteArgs(*chunks), tByteList{"TESTFIXTURE:FINISH:SUCCESS\nboard login:"});
    QCOMPARE(byteArgs(*lines), tByteList{"TESTFIXTURE:FINISH:SUCCESS\n"});
    QCOMPARE(textArgs(*texts), QString("TESTFIXTURE:FINISH:SUCCESS\nboard login:"));

    // NUL bytes alone are no input at all.
    board->write(QByteArray(3, '\0'));
    QTest::qWait(50);
    QCOMPARE(chunks->size(), 1);
    QCOMPARE(texts->size(), 1);
}

void tst_SerialConsole::longLineHandedOnCut_data()
{
    QTest::addColumn<int>("bodyBytes");
    const int max = tcSerialConsole::cMaxLineBytes;
    QTest::newRow("one short of the limit") << max - 1;
    QTest::newRow("at the limit") << max;
    QTest::newRow("one past it") << max + 1;
    QTest::newRow("three times it") << 3 * max;
}

// A line longer than any step reads is handed on with its start only, the
// next line whole; the text for the pane and the console log has every byte.
void tst_SerialConsole::longLineHandedOnCut()
{
    QFETCH(int, bodyBytes);
    QVERIFY(console->open());
    // bodyBytes before the line feed: the tag, the text, the carriage return.
    const QByteArray head = "TESTFIXTURE:NOTIFY:";
    const QByteArray tagged = head + QByteArray(bodyBytes - head.size() - 1, 'x') + "\r\n";
    const QByteArray next = "TESTFIXTURE:FINISH:SUCCESS\n";
    board->write(tagged + next);
    QTRY_COMPARE_WITH_TIMEOUT(textArgs(*texts).size(), tagged.size() + next.size(), 10000);
    const QByteArray expected = tagged.left(tagged.size() - 1).left(tcSerialConsole::cMaxLineBytes) + "\n";
    QCOMPARE(byteArgs(*lines), (tByteList{expected, next}));
    QCOMPARE(textArgs(*texts), QString::fromLatin1(tagged + next));
}

// With the script's tag set, a report that ends a line of any length reaches
// the steps; the pane and the console log still get every byte.
void tst_SerialConsole::longLineKeptFromItsLastTag()
{
    QVERIFY(console->open());
    console->setLineTag(QRegularExpression("TESTFIXTURE"));
    const QByteArray report = "TESTFIXTURE:PARTIALFAIL:ERR260-9 Fan stalled\r\n";
    const QByteArray line = QByteArray(3 * tcSerialConsole::cMaxLineBytes, '.') + report;
    board->write(line);
    QTRY_COMPARE_WITH_TIMEOUT(textArgs(*texts).size(), line.size(), 10000);
    QCOMPARE(byteArgs(*lines), tByteList{report});
    QCOMPARE(textArgs(*texts), QString::fromLatin1(line));
}

// A run's first line is the board's first line in it, never the tail of a
// line or a character that the last run saw begin.
void tst_SerialConsole::clearedBuffersStartAfresh()
{
    QVERIFY(console->open());
    deliver("usb3board login: roo\xc2");
    console->clearBuffers();
    deliver("\xb0" "TESTFIXTURE:START\n");
    QCOMPARE(byteArgs(*lines), tByteList{"\xb0" "TESTFIXTURE:START\n"});
    QCOMPARE(textArgs(*texts), "usb3board login: roo" + QString(QChar::ReplacementCharacter) + "TESTFIXTURE:START\n");
}

void tst_SerialConsole::writesOneLine_data()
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

void tst_SerialConsole::writesOneLine()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, wire);
    QVERIFY(console->open());
    console->writeLine(text);
    // A marker line shows where the bytes of the line under test end.
    console->writeLine("END");
    QVERIFY(board->waitForReceived("END\n"));
    QCOMPARE(board->received(), wire + "END\n");
}

void tst_SerialConsole::writesNothingWhileClosed()
{
    console->writeLine("root");
    QVERIFY(console->open());
    console->writeLine("END");
    QVERIFY(board->waitForReceived("END\n"));
    QCOMPARE(board->received(), QByteArray("END\n"));
}

// Regression: closing the port dropped the bytes still in its write buffer,
// so the last answer of a run could never reach the board.
void tst_SerialConsole::lineWrittenJustBeforeCloseStillGoesOut()
{
    QVERIFY(console->open());
    console->writeLine("poweroff");
    console->close();
    QVERIFY(!console->isOpen());
    QVERIFY(board->waitForReceived("poweroff\n", 2000));
    QCOMPARE(board->received(), QByteArray("poweroff\n"));
}

void tst_SerialConsole::openFailsForAMissingPort()
{
    console->setPortName("/dev/no-such-port");
    QVERIFY(!console->open());
    QVERIFY(!console->isOpen());
    // A line written to the port that did not open goes nowhere and opens nothing.
    console->writeLine("root");
    QVERIFY(!console->isOpen());
    QVERIFY(!board->waitForReceived("root", 500));
    QVERIFY(board->received().isEmpty());
}

// Regression: a line whose far end went away (the pty's master closed)
// reported itself readable for ever, and was read some ten thousand times a
// second for the rest of the run.
void tst_SerialConsole::farEndGoneIsLostOnce()
{
    QVERIFY(console->open());
    deliver("usb3board login: ");
    board->close();
    QTRY_COMPARE_WITH_TIMEOUT(losses->size(), 1, 5000);
    QCOMPARE(losses->at(0).at(0).toString(), console->portName());
    QVERIFY(console->isLost());
    // Closed right after it was said, from the event loop.
    QTRY_VERIFY_WITH_TIMEOUT(!console->isOpen(), 5000);
    QTest::qWait(300);
    QCOMPARE(losses->size(), 1);
    // Writing to the lost line is harmless.
    console->writeLine("poweroff");
    console->close();
}

void tst_SerialConsole::portErrorsThatLoseTheConsole_data()
{
    QTest::addColumn<QList<QSerialPort::SerialPortError>>("errors");
    QTest::addColumn<bool>("lost");

    using tErrors = QList<QSerialPort::SerialPortError>;
    // An adapter pulled out: the port says its resource is gone.
    QTest::newRow("resource gone") << tErrors{QSerialPort::ResourceError} << true;
    QTest::newRow("three read errors in a row")
        << tErrors{QSerialPort::ReadError, QSerialPort::ReadError, QSerialPort::ReadError} << true;
    QTest::newRow("two read errors") << tErrors{QSerialPort::ReadError, QSerialPort::ReadError} << false;
    QTest::newRow("a time-out and a write error")
        << tErrors{QSerialPort::TimeoutError, QSerialPort::WriteError, QSerialPort::ReadError} << false;
}

// A pty cannot make a read fail or its resource vanish on demand, so the
// port's own error signal is raised here, as the port raises it.
void tst_SerialConsole::portErrorsThatLoseTheConsole()
{
    QFETCH(QList<QSerialPort::SerialPortError>, errors);
    QFETCH(bool, lost);
    QVERIFY(console->open());
    auto* port = console->findChild<QSerialPort*>();
    QVERIFY(port);
    for (QSerialPort::SerialPortError error : qAsConst(errors))
        emit port->errorOccurred(error);
    if (lost)
        QTRY_COMPARE_WITH_TIMEOUT(losses->size(), 1, 5000);
    else
        QTest::qWait(50);
    QCOMPARE(losses->size(), lost ? 1 : 0);
    QCOMPARE(console->isLost(), lost);
    if (lost)
        QTRY_VERIFY_WITH_TIMEOUT(!console->isOpen(), 5000);
    QCOMPARE(console->isOpen(), !lost);
    // A byte between read errors keeps the line: only errors in a row count.
    if (!lost) {
        deliver("x");
        for (const QByteArray& between : {QByteArray("a"), QByteArray("b")}) {
            emit port->errorOccurred(QSerialPort::ReadError);
            emit port->errorOccurred(QSerialPort::ReadError);
            deliver(between);
        }
        QTest::qWait(50);
        QVERIFY(console->isOpen());
    }
}

// The next run opens the line afresh: the errors and the loss before count
// no more.
void tst_SerialConsole::openAgainAfterALoss()
{
    QVERIFY(console->open());
    auto* port = console->findChild<QSerialPort*>();
    for (int i = 0; i < 3; ++i)
        emit port->errorOccurred(QSerialPort::ReadError);
    QTRY_COMPARE_WITH_TIMEOUT(losses->size(), 1, 5000);

    // At once, before the lost line was closed from the event loop.
    QVERIFY(console->open());
    QVERIFY(!console->isLost());
    emit port->errorOccurred(QSerialPort::ReadError);
    deliver("login: ");
    QVERIFY(console->isOpen());
    QCOMPARE(losses->size(), 1);
    emit port->errorOccurred(QSerialPort::ResourceError);
    QTRY_COMPARE_WITH_TIMEOUT(losses->size(), 2, 5000);
}

namespace {
const QByteArray cBootLog = "U-Boot SPL 2019.04 (Mar 02 2023 - 10:12:44 +0000)\r\n"
                            "Starting kernel ...\r\n"
                            "[    0.000000] Booting Linux on physical CPU 0x0\r\n"
                            "INIT: version 2.88 booting\r\n\r\n";
const QByteArray cLogin = "usb3board login: ";
const QByteArray cShell = "\r\nroot@usb3board:~# ";
} // namespace

void tst_SerialConsole::followsTheBoardToARestart_data()
{
    QTest::addColumn<tByteList>("reads");
    QTest::addColumn<QStringList>("sign");

    const QStringList boot = {"U-Boot SPL 2019.04 (Mar 02 2023 - 10:12:44 +0000)",
                              "[    0.000000] Booting Linux on physical CPU 0x0", "INIT: version 2.88 booting",
                              "usb3board login:"};
    const QString restartLine = "[   42.318227] reboot: Restarting system";
    QTest::newRow("a boot up to the login is no restart") << tByteList{cBootLog, cLogin} << QStringList();
    QTest::newRow("a boot up to the shell is no restart") << tByteList{cBootLog, cLogin, "root\r\n", cShell}
                                                          << QStringList();
    // A stray interrupt or a refused login: the board offers it again.
    QTest::newRow("login offered again before the shell")
        << tByteList{cBootLog, cLogin, "^C\r\n" + cLogin, "roo\r\nLogin incorrect\r\n" + cLogin} << QStringList();
    // One banner, or a login prompt, alone is no restart: a running board
    // prints each of them too.
    QTest::newRow("banner after the login prompt")
        << tByteList{cBootLog, cLogin, "\r\nU-Boot SPL 2019.04 (Mar 02 2023 - 10:12:44 +0000)\r\n"} << QStringList();
    QTest::newRow("the boot log after the login prompt")
        << tByteList{cBootLog, cLogin, "\r\n" + cBootLog, cLogin} << boot;
    QTest::newRow("kernel restarts, in the shell")
        << tByteList{cLogin, cShell, "./run.sh\r\nTESTFIXTURE:Rails ok\r\n" + restartLine.toUtf8() + "\r\n"}
        << QStringList();
    QTest::newRow("kernel restarts, and the board boots to init")
        << tByteList{cLogin, cShell,
                     "./run.sh\r\nTESTFIXTURE:Rails ok\r\n" + restartLine.toUtf8() + "\r\n" + cBootLog}
        << QStringList{restartLine, boot.at(0), boot.at(1), boot.at(2)};
    QTest::newRow("banner cut over three reads")
        << tByteList{cLogin, cShell, "\r\nStart", "ing kernel .", "..\n"} << QStringList();
    QTest::newRow("boot log with a banner cut over three reads")
        << tByteList{cLogin, cShell, "\r\n" + cBootLog.left(cBootLog.indexOf("Starting")), "Start", "ing kernel .",
                     "..\n" + cBootLog.mid(cBootLog.indexOf("[    0.000000]")), cLogin}
        << boot;
    QTest::newRow("login prompt where the shell was")
        << tByteList{cLogin, cShell, "^C\r\n\r\n", cLogin} << QStringList();
    QTest::newRow("login prompt cut over two reads, after the boot log")
        << tByteList{cLogin, cShell, "\r\n" + cBootLog + "usb3board lo", "gin: "} << boot;
    QTest::newRow("signs inside the script's own lines")
        << tByteList{cLogin, cShell,
                     "TESTFIXTURE:Starting kernel ...\r\n"
                     "echo: U-Boot SPL 2019.04 (Mar 02 2023 - 10:12:44 +0000)\r\n"
                     "Starting kernel ... done\r\n"
                     "[  120.004512] usb 1-1: new high-speed USB device number 3 using dwc2\r\n"
                     "Starting syslogd/klogd: done\r\n"
                     "ssh login: ok\r\n"}
        << QStringList();
    QTest::newRow("a 1 MiB line in the shell") << tByteList{cLogin, cShell, QByteArray(1 << 20, 'x') + "\r\n"}
                                               << QStringList();
}

// The console follows the board's stage from what it says, across reads,
// before any step hears of the read.
void tst_SerialConsole::followsTheBoardToARestart()
{
    QFETCH(tByteList, reads);
    QFETCH(QStringList, sign);
    QVERIFY(console->open());
    auto restartKnownToReaders = std::make_shared<bool>(false);
    tcSerialConsole* watched = console.get();
    connect(watched, &tcSerialConsole::dataReceived, this,
            [watched, restartKnownToReaders] { *restartKnownToReaders = watched->boardRestarted(); });
    for (const QByteArray& read : qAsConst(reads)) {
        const int before = chunks->size();
        board->write(read);
        // A long read may arrive in several.
        QTRY_VERIFY_WITH_TIMEOUT(chunks->size() > before && byteArgs(*chunks).mid(before).join().size() == read.size(),
                                 5000);
    }
    QCOMPARE(console->boardRestarted(), !sign.isEmpty());
    QCOMPARE(console->restartLines(), sign);
    QCOMPARE(*restartKnownToReaders, !sign.isEmpty());
}

// The next run starts with a board that has not come up yet.
void tst_SerialConsole::restartIsForgottenAtTheNextOpen()
{
    QVERIFY(console->open());
    deliver(cLogin);
    deliver(cShell);
    deliver("\r\n" + cBootLog);
    deliver(cLogin);
    QVERIFY(console->boardRestarted());
    console->close();
    QVERIFY(console->boardRestarted());

    QVERIFY(console->open());
    QVERIFY(!console->boardRestarted());
    QCOMPARE(console->restartLines(), QStringList());
    // Its boot is a boot, not a restart.
    deliver(cBootLog);
    deliver(cLogin);
    QVERIFY(!console->boardRestarted());
}

QTEST_MAIN(tst_SerialConsole)
#include "tst_serialconsole.moc"
