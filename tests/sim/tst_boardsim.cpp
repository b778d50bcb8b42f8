// The board simulator as the fixture meets it: the real executable, its
// pseudo-terminal opened with a real QSerialPort.
#include "simboardprocess.h"
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

namespace {
const QByteArray cLogin = "usb3board login: ";
const QByteArray cHome = "root@usb3board:~# ";
const QByteArray cInScriptFolder = "root@usb3board:/home/root/io_test_fixture# ";
const QByteArray cInterrupt = "\x03";
// A board that boots quickly, with a script that asks, notifies and branches.
const QString cQuickBoard = "boot-time 200\nversion 7\n%1\nscript\n"
                            "TESTFIXTURE:RESPOND:Is the LED on?\n"
                            "  yes: TESTFIXTURE:LED fine\n"
                            "  no: TESTFIXTURE:PARTIALFAIL:ERR9-1 LED off\n"
                            "TESTFIXTURE:NOTIFY:Press reset: then OK\n"
                            "%2\n"
                            "TESTFIXTURE:FINISH:SUCCESS\n";
// How long a check that something does NOT come waits for it.
constexpr int cQuietMs = 600;
} // namespace

class tst_BoardSim : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void loginPromptRepeats();
    void shellCommands_data();
    void shellCommands();
    void scriptFollowsAnswers_data();
    void scriptFollowsAnswers();
    void interruptStopsScript();
    void poweroffHaltsThenSilent();
    void signalPowerCycles();
    void crlfLineEndings();
    void chunkedOutputArrivesWhole();
    void garbageBeforeLogin();
    void neverBoots();
    void neverHalts();
    void consoleDies();
    void vanishes();
    void linkFollowsTheConsole();
    void badScenarioRefused();

private:
    QString scenario(const QString& settings, const QString& middle = QString());
    // Starts the board, opens the port and logs in as root.
    bool loggedIn(SimBoardProcess& board, const QStringList& args);
    void runScript(SimBoardProcess& board);

    QScopedPointer<QTemporaryDir> dir;
    int scenarios = 0;
};

void tst_BoardSim::init()
{
    dir.reset(new QTemporaryDir);
    QVERIFY(dir->isValid());
}

QString tst_BoardSim::scenario(const QString& settings, const QString& middle)
{
    const QString path = dir->filePath(QString("s%1.scn").arg(++scenarios));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(cQuickBoard.arg(settings, middle).toUtf8());
    return path;
}

bool tst_BoardSim::loggedIn(SimBoardProcess& board, const QStringList& args)
{
    if (!board.start(args) || !board.openPort() || !board.waitFor(cLogin))
        return false;
    board.send("root");
    return board.waitFor(cHome);
}

void tst_BoardSim::runScript(SimBoardProcess& board)
{
    board.send("cd /home/root/io_test_fixture");
    QVERIFY(board.waitFor(cInScriptFolder));
    board.send("./run_usb3_test.sh");
    QVERIFY(board.waitFor("Test script version: 7"));
}

// A line feed or the interrupt (sent with its line feed) at the login
// prompt gives the prompt again, once each.
void tst_BoardSim::loginPromptRepeats()
{
    SimBoardProcess board;
    QVERIFY(board.start({"--scenario", scenario(""), "--quiet"}));
    QVERIFY(board.openPort());
    QVERIFY(board.waitFor(cLogin));
    QVERIFY(board.console().endsWith(cLogin));  // no line feed after the prompt
    board.send("");
    QVERIFY(board.waitForCount(cLogin, 2));
    board.send(cInterrupt);
    QVERIFY(board.waitForCount(cLogin, 3));
    board.send("guest");
    QVERIFY(board.waitFor("Login incorrect"));
    QVERIFY(board.waitForCount(cLogin, 4));
    board.send("root");
    QVERIFY(board.waitFor(cHome));
    QCOMPARE(board.console().count(cLogin), 4);
}

void tst_BoardSim::shellCommands_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("cd to the script folder") << QByteArray("cd /home/root/io_test_fixture") << cInScriptFolder;
    QTest::newRow("cd relative") << QByteArray("cd io_test_fixture") << cInScriptFolder;
    QTest::newRow("cd back home") << QByteArray("cd") << QByteArray("cd\n" + cHome);
    QTest::newRow("cd to nowhere")
        << QByteArray("cd /nowhere") << QByteArray("-sh: cd: can't cd to /nowhere: No such file or directory\n" + cHome);
    QTest::newRow("unknown command") << QByteArray("frobnicate now") << QByteArray("-sh: frobnicate: not found\n" + cHome);
    QTest::newRow("script outside its folder")
        << QByteArray("./run_usb3_test.sh") << QByteArray("-sh: ./run_usb3_test.sh: not found\n" + cHome);
    QTest::newRow("interrupt") << cInterrupt << QByteArray("^C\n" + cHome);
    QTest::newRow("pwd") << QByteArray("pwd") << QByteArray("/home/root\n" + cHome);
}

void tst_BoardSim::shellCommands()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, expected);
    SimBoardProcess board;
    QVERIFY(loggedIn(board, {"--scenario", scenario(""), "--quiet"}));
    board.clearConsole();
    board.send(command);
    QVERIFY2(board.waitFor(expected), board.console().constData());
    // The interrupt and its line feed give one prompt, not two.
    board.send("pwd");
    QVERIFY(board.waitFor("pwd\n"));
    QVERIFY(board.waitFor("# "));
    QVERIFY(!board.console().contains("# \nroot@"));
}

void tst_BoardSim::scriptFollowsAnswers_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("branch");
    QTest::addColumn<QByteArray>("notTaken");
    QTest::newRow("yes") << QByteArray("Yes") << QByteArray("TESTFIXTURE:LED fine") << QByteArray("PARTIALFAIL");
    QTest::newRow("no") << QByteArray("No") << QByteArray("TESTFIXTURE:PARTIALFAIL:ERR9-1 LED off")
                        << QByteArray("LED fine");
    QTest::newRow("anything else is no")
        << QByteArray("yes") << QByteArray("TESTFIXTURE:PARTIALFAIL") << QByteArray("LED fine");
}

void tst_BoardSim::scriptFollowsAnswers()
{
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, branch);
    QFETCH(QByteArray, notTaken);
    SimBoardProcess board;
    QVERIFY(loggedIn(board, {"--scenario", scenario(""), "--quiet"}));
    runScript(board);
    QVERIFY(board.waitFor("TESTFIXTURE:RESPOND:Is the LED on?\n"));
    board.send(answer);
    QVERIFY(board.waitFor("TESTFIXTURE:NOTIFY:Press reset: then OK\n"));
    board.send("");
    QVERIFY(board.waitFor("TESTFIXTURE:FINISH:SUCCESS\n" + cInScriptFolder));
    const QByteArray out = board.console();
    // The script waited for each answer before it went on.
    QVERIFY(out.contains("Is the LED on?\n" + answer + "\n" + branch));
    QVERIFY(out.contains("then OK\n\nTESTFIXTURE:FINISH"));
    QVERIFY(!out.contains(notTaken));
}

void tst_BoardSim::interruptStopsScript()
{
    SimBoardProcess board;
    QVERIFY(loggedIn(board, {"--scenario", scenario("", "@hang"), "--quiet"}));
    runScript(board);
    QVERIFY(board.waitFor("RESPOND:Is the LED on?\n"));
    board.send("Yes");
    QVERIFY(board.waitFor("NOTIFY:Press reset: then OK\n"));
    board.send("");
    QVERIFY(board.waitFor("\n\n"));  // the acknowledgement's echo; the script now hangs
    board.send(cInterrupt);
    QVERIFY(board.waitFor("^C\n" + cInScriptFolder));
    QVERIFY(!board.console().contains("FINISH"));
    board.send("cd");
    QVERIFY(board.waitFor(cHome));
}

// After "System halted" the board says nothing; opening the console again
// is the next power-up.
void tst_BoardSim::poweroffHaltsThenSilent()
{
    SimBoardProcess board;
    QVERIFY(loggedIn(board, {"--scenario", scenario(""), "--quiet"}));
    board.send("poweroff");
    QVERIFY(board.waitFor("reboot: System halted\n"));
    board.clearConsole();
    board.send("root");
    board.send(cInterrupt);
    QTest::qWait(cQuietMs);
    QCOMPARE(board.console(), QByteArray());
    board.closePort();
    QVERIFY(board.openPort());
    QVERIFY(board.waitFor("Starting kernel ..."));
    QVERIFY(board.waitFor(cLogin));
}

void tst_BoardSim::signalPowerCycles()
{
    SimBoardProcess board;
    QVERIFY(loggedIn(board, {"--scenario", scenario(""), "--quiet"}));
    board.clearConsole();
    ::kill(pid_t(board.process().processId()), SIGUSR1);
    QVERIFY(board.waitFor("Starting kernel ..."));
    QVERIFY(board.waitFor(cLogin));
}

void tst_BoardSim::crlfLineEndings()
{
    SimBoardProcess board;
    QVERIFY(board.start({"--scenario", scenario("line-ending crlf"), "--quiet"}));
    QVERIFY(board.openPort());
    QVERIFY(board.waitFor(cLogin));
    board.send("root");
    QVERIFY(board.waitFor("root\r\n"));
    QVERIFY(board.waitFor(cHome));
    const QByteArray out = board.console();
    QCOMPARE(out.count('\n'), out.count("\r\n"));
    QVERIFY(out.count('\n') > 5);
}

void tst_BoardSim::chunkedOutputArrivesWhole()
{
    SimBoardProcess board;
    QVERIFY(loggedIn(board, {"--scenario", scenario("chunk 3\nchunk-delay 5\nline-delay 20"), "--quiet"}));
    runScript(board);
    QVERIFY(board.waitFor("TESTFIXTURE:RESPOND:Is the LED on?\n"));
    board.send("No");
    QVERIFY(board.waitFor("TESTFIXTURE:PARTIALFAIL:ERR9-1 LED off\nTESTFIXTURE:NOTIFY:Press reset: then OK\n"));
}

void tst_BoardSim::garbageBeforeLogin()
{
    SimBoardProcess board;
    QVERIFY(loggedIn(board, {"--scenario", scenario("garbage 60"), "--quiet"}));
    const QByteArray out = board.console();
    const QByteArray boot = out.left(out.indexOf(cLogin));
    QVERIFY(std::any_of(boot.begin(), boot.end(), [](char c) { return uchar(c) >= 0x80; }));
    QVERIFY(!out.contains('\0'));
    QVERIFY(out.contains("Starting kernel ...\n"));  // noise never splits a log line
}

void tst_BoardSim::neverBoots()
{
    SimBoardProcess board;
    QVERIFY(board.start({"--scenario", scenario("boot never"), "--quiet"}));
    QVERIFY(board.openPort());
    QVERIFY(board.waitFor("Starting kernel ...\n"));
    board.send(cInterrupt);
    board.send("");
    QTest::qWait(cQuietMs);
    QVERIFY(!board.console().contains("login:"));
}

void tst_BoardSim::neverHalts()
{
    SimBoardProcess board;
    QVERIFY(loggedIn(board, {"--scenario", scenario("halt never"), "--quiet"}));
    board.send("poweroff");
    QVERIFY(board.waitFor("Unmounting local filesystems...\n"));
    QTest::qWait(cQuietMs);
    QVERIFY(!board.console().contains("System halted"));
}

void tst_BoardSim::consoleDies()
{
    SimBoardProcess board;
    QVERIFY(loggedIn(board, {"--scenario", scenario("", "@die"), "--quiet"}));
    runScript(board);
    QVERIFY(board.waitFor("RESPOND:Is the LED on?\n"));
    board.send("Yes");
    QVERIFY(board.waitFor("NOTIFY:Press reset: then OK\n"));
    board.send("");
    QTest::qWait(cQuietMs);  // the script reaches @die
    board.clearConsole();
    board.send(cInterrupt);
    board.send("pwd");
    QTest::qWait(cQuietMs);
    QCOMPARE(board.console(), QByteArray());
}

void tst_BoardSim::vanishes()
{
    SimBoardProcess board;
    QVERIFY(loggedIn(board, {"--scenario", scenario("", "@vanish")}));
    runScript(board);
    QVERIFY(board.waitFor("RESPOND:Is the LED on?\n"));
    board.send("Yes");
    board.send("");
    // Waits in the event loop: the answers still have to leave the port.
    QTRY_VERIFY_WITH_TIMEOUT(board.process().state() == QProcess::NotRunning, 10000);
    QCOMPARE(board.process().exitCode(), 0);
    QVERIFY(board.process().readAllStandardError().contains("console vanished"));
    QVERIFY(!QFileInfo::exists(board.path()));
}

void tst_BoardSim::linkFollowsTheConsole()
{
    const QString link = dir->filePath("console");
    SimBoardProcess board;
    QVERIFY(board.start({"--scenario", scenario(""), "--link", link, "--quiet"}));
    QCOMPARE(QFileInfo(link).symLinkTarget(), board.path());
    board.process().terminate();
    QVERIFY(board.process().waitForFinished(10000));
    QCOMPARE(board.process().exitCode(), 0);
    QVERIFY(!QFileInfo(link).isSymLink());
}

void tst_BoardSim::badScenarioRefused()
{
    const QString bad = dir->filePath("bad.scn");
    QFile file(bad);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("hostname ok\nboot-time soon\n");
    file.close();
    QProcess sim;
    sim.start(SimBoardProcess::executable(), {"--scenario", bad});
    QVERIFY(sim.waitForFinished(10000));
    QCOMPARE(sim.exitCode(), 2);
    QVERIFY(sim.readAllStandardError().contains("line 2: bad value for boot-time: 'soon'"));
    QCOMPARE(sim.readAllStandardOutput(), QByteArray());
}

QTEST_GUILESS_MAIN(tst_BoardSim)
#include "tst_boardsim.moc"
