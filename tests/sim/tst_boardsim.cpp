// The board simulator as the fixture meets it: the real executable, its
// pseudo-terminal opened with a real QSerialPort.
#include "console/tcrestartwatch.h"
#include "simboardprocess.h"
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

namespace {
// The login prompt, with no line feed after it; the tests count how often it appears.
const QByteArray cLogin = "usb3board login: ";
const QByteArray cHome = "root@usb3board:~# ";
const QByteArray cInScriptFolder = "root@usb3board:/home/root/io_test_fixture# ";
// The byte that Ctrl-C sends; the board echoes it as "^C".
const QByteArray cInterrupt = "\x03";
// The board's terminal ends its lines as a terminal's output processing does.
const QByteArray cEol = "\r\n";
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

// Each test runs the real simulator on a scenario file written by scenario() into a temporary
// folder that init renews, and it judges the board only by the bytes that reach the port.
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
    void echoesAtOnce();
    void lineEndings_data();
    void lineEndings();
    void chunkedOutputArrivesWhole();
    void packetsKeepEveryByte_data();
    void packetsKeepEveryByte();
    void badPacketSeedRefused();
    void rebootsMidScript_data();
    void rebootsMidScript();
    void resetsOnACommand();
    void restartSignsReadTheBoard_data();
    void restartSignsReadTheBoard();
    void garbageBeforeLogin();
    void neverBoots();
    void neverHalts();
    void consoleDies();
    void vanishes_data();
    void vanishes();
    void linkFollowsTheConsole();
    void badScenarioRefused();

private:
    // Writes cQuickBoard with settings in place of %1 and middle in place of %2 (which lands
    // between the NOTIFY and the FINISH lines) to a new s<N>.scn, and returns its path.
    QString scenario(const QString& settings, const QString& middle = QString());
    // Starts the board, opens the port and logs in as root.
    bool loggedIn(SimBoardProcess& board, const QStringList& args);
    // The QVERIFY checks inside return only from this helper, so after a failure the calling test
    // runs on until one of its own checks fails.
    void runScript(SimBoardProcess& board, const QByteArray& version = "7");
    // Login, the script with a Yes and an acknowledgement, an interrupt and
    // the power-off: the whole console of a session.
    QByteArray wholeSession(const QStringList& args);

    QScopedPointer<QTemporaryDir> dir;
    // Counts up over the whole test run, so every file gets a new name, starting with s1.scn.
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
    // waitFor(cLogin) relies on openPort having attached the port, since only the port fills the
    // console.
    if (!board.start(args) || !board.openPort() || !board.waitFor(cLogin))
        return false;
    board.send("root");
    return board.waitFor(cHome);
}

void tst_BoardSim::runScript(SimBoardProcess& board, const QByteArray& version)
{
    board.send("cd /home/root/io_test_fixture");
    QVERIFY(board.waitFor(cInScriptFolder));
    board.send("./run_usb3_test.sh");
    QVERIFY(board.waitFor("Test script version: " + version));
}

// On failure it returns a short reason in place of the console, so a comparison of two sessions
// shows where one stopped.
QByteArray tst_BoardSim::wholeSession(const QStringList& args)
{
    SimBoardProcess board;
    if (!loggedIn(board, args))
        return "no login";
    board.send("cd /home/root/io_test_fixture");
    if (!board.waitFor(cInScriptFolder))
        return "no cd";
    board.send("./run_usb3_test.sh");
    if (!board.waitFor("Is the LED on?" + cEol))
        return "no question";
    board.send("Yes");
    if (!board.waitFor("then OK" + cEol))
        return "no notice";
    // An empty line is the acknowledgement a NOTIFY waits for.
    board.send("");
    if (!board.waitFor("FINISH:SUCCESS" + cEol + cInScriptFolder))
        return "no finish";
    board.send(cInterrupt);
    // Four script-folder prompts: the one after the cd, the one after FINISH, and one each for the
    // interrupt and for the line feed that send appends to it.
    if (!board.waitForCount(cInScriptFolder, 4))
        return "no prompts after the interrupt";
    board.send("poweroff");
    if (!board.waitFor("System halted" + cEol))
        return "no halt";
    return board.console();
}

// A line feed at the login prompt gives the prompt again; so does the
// interrupt, and the line feed the fixture sends with it once more.
void tst_BoardSim::loginPromptRepeats()
{
    SimBoardProcess board;
    QVERIFY(board.start({"--scenario", scenario(""), "--quiet"}));
    QVERIFY(board.openPort());
    QVERIFY(board.waitFor(cLogin));
    // The prompt is the last thing on the console; nothing follows it.
    QVERIFY(board.console().endsWith(cLogin));  // no line feed after the prompt
    board.send("");
    // send("") sends only the line feed, which brings the second prompt.
    QVERIFY(board.waitForCount(cLogin, 2));
    board.send(cInterrupt);
    // The interrupt and its line feed bring two more prompts, four in all.
    QVERIFY(board.waitForCount(cLogin, 4));
    QVERIFY(board.console().contains(cLogin + "^C" + cEol));
    board.send("guest");
    QVERIFY(board.waitFor("Login incorrect"));
    // A wrong user name gets "Login incorrect" and the fifth prompt.
    QVERIFY(board.waitForCount(cLogin, 5));
    board.send("root");
    QVERIFY(board.waitFor(cHome));
    // root logs in with no further prompt, so there are exactly five.
    QCOMPARE(board.console().count(cLogin), 5);
}

void tst_BoardSim::shellCommands_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("cd to the script folder") << QByteArray("cd /home/root/io_test_fixture") << cInScriptFolder;
    QTest::newRow("cd relative") << QByteArray("cd io_test_fixture") << cInScriptFolder;
    // A bare cd goes home. The expected bytes start with the echo of the command, so the endsWith
    // check below shows nothing follows the prompt.
    QTest::newRow("cd back home") << QByteArray("cd") << QByteArray("cd" + cEol + cHome);
    QTest::newRow("cd to nowhere")
        << QByteArray("cd /nowhere") << QByteArray("-sh: cd: can't cd to /nowhere: No such file or directory" + cEol + cHome);
    QTest::newRow("unknown command") << QByteArray("frobnicate now") << QByteArray("-sh: frobnicate: not found" + cEol + cHome);
    QTest::newRow("script outside its folder")
        << QByteArray("./run_usb3_test.sh") << QByteArray("-sh: ./run_usb3_test.sh: not found" + cEol + cHome);
    // The echo of both keys, the fresh line after the interrupt, and the
    // prompts for the interrupt and for the empty line.
    QTest::newRow("interrupt") << cInterrupt << QByteArray("^C" + cEol + cEol + cHome + cHome);
    QTest::newRow("pwd") << QByteArray("pwd") << QByteArray("/home/root" + cEol + cHome);
}

void tst_BoardSim::shellCommands()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, expected);
    SimBoardProcess board;
    QVERIFY(loggedIn(board, {"--scenario", scenario(""), "--quiet"}));
    board.clearConsole();
    board.send(command);
    // On failure the message shows the whole console.
    QVERIFY2(board.waitFor(expected), board.console().constData());
    QVERIFY(board.console().endsWith(expected));
    board.send("pwd");
    // "/home/root" is also the start of the script folder's path, so this only shows that the
    // shell still answers after each row's command.
    QVERIFY(board.waitFor("pwd" + cEol + "/home/root"));
}

void tst_BoardSim::scriptFollowsAnswers_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("branch");
    QTest::addColumn<QByteArray>("notTaken");
    QTest::newRow("yes") << QByteArray("Yes") << QByteArray("TESTFIXTURE:LED fine") << QByteArray("PARTIALFAIL");
    QTest::newRow("no") << QByteArray("No") << QByteArray("TESTFIXTURE:PARTIALFAIL:ERR9-1 LED off")
                        << QByteArray("LED fine");
    // Only "Yes" takes the yes branch; lower-case "yes" counts as no.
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
    QVERIFY(board.waitFor("TESTFIXTURE:RESPOND:Is the LED on?" + cEol));
    board.send(answer);
    QVERIFY(board.waitFor("TESTFIXTURE:NOTIFY:Press reset: then OK" + cEol));
    board.send("");
    QVERIFY(board.waitFor("TESTFIXTURE:FINISH:SUCCESS" + cEol + cInScriptFolder));
    const QByteArray out = board.console();
    // The script waited for each answer before it went on.
    QVERIFY(out.contains("Is the LED on?" + cEol + answer + cEol + branch));
    // Two line ends: the NOTIFY line's own, then the echo of the empty acknowledgement.
    QVERIFY(out.contains("then OK" + cEol + cEol + "TESTFIXTURE:FINISH"));
    QVERIFY(!out.contains(notTaken));
}

void tst_BoardSim::interruptStopsScript()
{
    SimBoardProcess board;
    // "@hang" takes the place of %2, so the script hangs after the NOTIFY and never reaches
    // FINISH.
    QVERIFY(loggedIn(board, {"--scenario", scenario("", "@hang"), "--quiet"}));
    runScript(board);
    QVERIFY(board.waitFor("RESPOND:Is the LED on?" + cEol));
    board.send("Yes");
    QVERIFY(board.waitFor("NOTIFY:Press reset: then OK" + cEol));
    board.send("");
    QVERIFY(board.waitFor("then OK" + cEol + cEol));  // the acknowledgement's echo; the script now hangs
    board.send(cInterrupt);
    // "^C" and its line end, then the line end for the line feed sent with it, then the script
    // folder's prompt.
    QVERIFY(board.waitFor("^C" + cEol + cEol + cInScriptFolder));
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
    QVERIFY(board.waitFor("reboot: System halted" + cEol));
    board.clearConsole();
    // After the halt, neither a line nor an interrupt gets any echo or answer.
    board.send("root");
    board.send(cInterrupt);
    QTest::qWait(cQuietMs);
    QCOMPARE(board.console(), QByteArray());
    board.closePort();
    // Closing the port and opening it again is the next power-up, so the boot log starts over.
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

// Typed bytes come back at once, before the line is ended, while the login,
// the shell and the script read.
void tst_BoardSim::echoesAtOnce()
{
    SimBoardProcess board;
    QVERIFY(board.start({"--scenario", scenario(""), "--quiet"}));
    QVERIFY(board.openPort());
    QVERIFY(board.waitFor(cLogin));
    // type sends no line feed, so only the echo can show these bytes.
    board.type("ro");
    QVERIFY(board.waitFor(cLogin + "ro"));
    board.type("ot\n");
    QVERIFY(board.waitFor(cLogin + "root" + cEol));
    QVERIFY(board.waitFor(cHome));
    runScript(board);
    QVERIFY(board.waitFor("Is the LED on?" + cEol));
    board.type("Ye");
    QVERIFY(board.waitFor("Is the LED on?" + cEol + "Ye"));
    QTest::qWait(cQuietMs);
    // The script acts only on a whole line, so the branch has not been printed after the quiet
    // wait.
    QVERIFY(!board.console().contains("LED fine"));  // the script still waits for the line
    board.type("s\n");
    // Two string literals can't be joined with +, hence the QByteArray in the middle.
    QVERIFY(board.waitFor("Ye" + QByteArray("s") + cEol + "TESTFIXTURE:LED fine" + cEol));
}

void tst_BoardSim::lineEndings_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("crlf");
    QTest::newRow("default: CR LF") << "" << true;
    QTest::newRow("crlf") << "line-ending crlf" << true;
    QTest::newRow("lf") << "line-ending lf" << false;
}

// Every line the board writes or echoes ends the same way, over a whole
// session from the boot log to "System halted".
void tst_BoardSim::lineEndings()
{
    QFETCH(QString, setting);
    QFETCH(bool, crlf);
    QByteArray out;
    if (crlf) {
        out = wholeSession({"--scenario", scenario(setting), "--quiet"});
        // Equal counts mean every LF and every CR belongs to a CR LF pair; for example "a\r\nb\n"
        // has two LFs but only one CR LF and fails.
        QCOMPARE(out.count('\n'), out.count(cEol));
        QCOMPARE(out.count('\r'), out.count(cEol));
    } else {
        // The LF row only logs in, interrupts and powers off, which is still enough lines for the
        // check at the end.
        SimBoardProcess board;
        QVERIFY(loggedIn(board, {"--scenario", scenario(setting), "--quiet"}));
        board.send(cInterrupt);
        board.send("poweroff");
        QVERIFY(board.waitFor("System halted\n"));
        out = board.console();
        QVERIFY(out.contains("^C\n"));
        QVERIFY(!out.contains('\r'));
    }
    // More than 20 lines shows a real session was read, so the counts above can't match just
    // because the output is almost empty.
    QVERIFY2(out.count('\n') > 20, out.constData());
}

void tst_BoardSim::chunkedOutputArrivesWhole()
{
    SimBoardProcess board;
    // The output goes out in 3-byte chunks with 5 ms between chunks and 20 ms between lines.
    QVERIFY(loggedIn(board, {"--scenario", scenario("chunk 3\nchunk-delay 5\nline-delay 20"), "--quiet"}));
    runScript(board);
    QVERIFY(board.waitFor("TESTFIXTURE:RESPOND:Is the LED on?" + cEol));
    board.send("No");
    // The two lines arrive back to back and whole, so no chunk was lost or put out of order.
    QVERIFY(board.waitFor("TESTFIXTURE:PARTIALFAIL:ERR9-1 LED off" + cEol + "TESTFIXTURE:NOTIFY:Press reset: then OK" + cEol));
}

void tst_BoardSim::packetsKeepEveryByte_data()
{
    QTest::addColumn<QStringList>("packets");
    QTest::newRow("option, seed 1") << QStringList{"--packets", "1"};
    QTest::newRow("option, seed 4242") << QStringList{"--packets", "4242"};
    QTest::newRow("scenario key, seed 77") << QStringList{"packets 77"};
}

// Behind the adapter the fixture gets the very bytes of an unsplit session.
// (Where the cuts fall is the adapter's own test: a reader under load may
// take several pieces in one read.)
void tst_BoardSim::packetsKeepEveryByte()
{
    QFETCH(QStringList, packets);
    // The option rows have two entries and the scenario-key row has one.
    const bool byKey = packets.size() == 1;
    const QByteArray whole = wholeSession({"--scenario", scenario(""), "--quiet"});
    // For the key row the "packets" line goes into the scenario file; the option rows add the
    // option to the command line instead.
    QStringList args{"--scenario", scenario(byKey ? packets[0] : QString()), "--quiet"};
    if (!byKey)
        args << packets;
    SimBoardProcess unsplitBoard;
    QVERIFY(unsplitBoard.start({"--scenario", scenario(""), "--quiet"}) && unsplitBoard.openPort());
    QVERIFY(unsplitBoard.waitFor(cLogin));
    SimBoardProcess packetBoard;
    QVERIFY(packetBoard.start(args) && packetBoard.openPort());
    QVERIFY(packetBoard.waitFor(cLogin));
    // Up to the first login prompt, the board behind the adapter prints the same bytes as an
    // unsplit one.
    QCOMPARE(packetBoard.console(), unsplitBoard.console());
    // The whole session matches byte for byte with the unsplit reference.
    QCOMPARE(wholeSession(args), whole);
}

void tst_BoardSim::badPacketSeedRefused()
{
    QProcess sim;
    sim.start(SimBoardProcess::executable(), {"--scenario", scenario(""), "--packets", "-3"});
    QVERIFY(sim.waitForFinished(10000));
    QCOMPARE(sim.exitCode(), 2);
    QVERIFY(sim.readAllStandardError().contains("bad packet seed '-3'"));
    // A refused seed gets exit code 2 and a message, and prints no terminal path.
    QCOMPARE(sim.readAllStandardOutput(), QByteArray());
}

// The shipped scenario: the board restarts while the script waits for its
// answer; a boot log and the login prompt follow, and a new login works.
void tst_BoardSim::rebootsMidScript_data()
{
    QTest::addColumn<QStringList>("packets");
    QTest::newRow("unsplit") << QStringList();
    QTest::newRow("behind the adapter") << QStringList{"--packets", "3"};
}

void tst_BoardSim::rebootsMidScript()
{
    QFETCH(QStringList, packets);
    SimBoardProcess board;
    // The shipped scenario is loaded by its name; packets is empty in the unsplit row.
    QVERIFY(loggedIn(board, QStringList{"--scenario", "reboot-mid-script", "--quiet"} + packets));
    // The shipped script reports version 12.
    runScript(board, "12");
    QVERIFY(board.waitFor("RESPOND:Is the green status LED on?" + cEol));
    // Cleared, so the checks below see only what follows the answer.
    board.clearConsole();
    board.send("Yes");
    QVERIFY(board.waitFor("reboot: Restarting system" + cEol));
    QVERIFY(board.waitFor("Starting kernel ..." + cEol));
    QVERIFY(board.waitFor(cLogin));
    QVERIFY(board.console().endsWith(cLogin));
    QVERIFY(!board.console().contains("FINISH"));
    board.send("root");
    QVERIFY(board.waitFor(cHome));
}

// A watchdog's reset: the kernel has no time to say so; the command is
// echoed, then the boot log and the login prompt follow at once.
void tst_BoardSim::resetsOnACommand()
{
    SimBoardProcess board;
    // "reset-on cd" makes the cd command reset the board.
    QVERIFY(loggedIn(board, {"--scenario", scenario("reset-on cd"), "--quiet"}));
    board.send("pwd");
    // Other commands still run normally before the reset.
    QVERIFY(board.waitFor("/home/root" + cEol + cHome));
    board.clearConsole();
    board.send("cd /home/root/io_test_fixture");
    QVERIFY(board.waitFor("U-Boot SPL "));
    QVERIFY(board.waitFor(cLogin));
    // The console starts with the echoed command, then the boot log; no restart message and no
    // script-folder prompt appear.
    QVERIFY(board.console().startsWith("cd /home/root/io_test_fixture" + cEol + "U-Boot SPL "));
    QVERIFY(!board.console().contains("Restarting system"));
    QVERIFY(!board.console().contains(cInScriptFolder));
    board.send("root");
    QVERIFY(board.waitFor(cHome));
}

void tst_BoardSim::restartSignsReadTheBoard_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("middle");
    QTest::addColumn<QByteArray>("restart");
    QTest::newRow("the script reboots the board") << "" << "@reboot" << QByteArray("./run_usb3_test.sh");
    QTest::newRow("a watchdog resets it") << "reset-on cd" << "" << QByteArray("cd /home/root/io_test_fixture");
    QTest::newRow("a watchdog resets it, line noise in the boot log")
        << "reset-on cd\ngarbage 90" << "" << QByteArray("cd /home/root/io_test_fixture");
}

// The fixture's restart signs hold for this board: its boot up to the shell
// is no restart, and its boot log after the shell is one, however it came.
void tst_BoardSim::restartSignsReadTheBoard()
{
    QFETCH(QString, settings);
    QFETCH(QString, middle);
    QFETCH(QByteArray, restart);
    SimBoardProcess board;
    QVERIFY(loggedIn(board, {"--scenario", scenario(settings, middle), "--quiet"}));
    // The console as the fixture may read it at worst: a byte at a time.
    const auto watch = [](const QByteArray& console) {
        tcRestartWatch watch;
        QByteArray line;
        for (const char byte : console) {
            line += byte;
            if (byte == '\n') {
                watch.feedLine(line);
                line.clear();
            }
            watch.feedUnfinished(line);
        }
        return watch.restarted();
    };
    // The first boot, up to the shell, must not count as a restart.
    QVERIFY(!watch(board.console()));

    board.send("cd /home/root/io_test_fixture");
    // The "@reboot" row runs the script up to its reboot; in the watchdog rows the cd just sent
    // already resets the board.
    if (restart.startsWith("./")) {
        QVERIFY(board.waitFor(cInScriptFolder));
        board.send(restart);
        QVERIFY(board.waitFor("RESPOND:Is the LED on?" + cEol));
        board.send("Yes");
        QVERIFY(board.waitFor("then OK" + cEol));
        board.send("");
        QVERIFY(board.waitFor("reboot: Restarting system" + cEol));
    }
    // A second login prompt means the board has come back up.
    QVERIFY(board.waitForCount(cLogin, 2));
    // Read again from its first byte, the console must now count as restarted.
    QVERIFY(watch(board.console()));
}

void tst_BoardSim::garbageBeforeLogin()
{
    SimBoardProcess board;
    QVERIFY(loggedIn(board, {"--scenario", scenario("garbage 60"), "--quiet"}));
    const QByteArray out = board.console();
    // Only the boot part before the first login prompt is searched for the noise.
    const QByteArray boot = out.left(out.indexOf(cLogin));
    // The noise shows as bytes of 0x80 and above, and there are no NUL bytes in the whole console.
    QVERIFY(std::any_of(boot.begin(), boot.end(), [](char c) { return uchar(c) >= 0x80; }));
    QVERIFY(!out.contains('\0'));
    QVERIFY(out.contains("Starting kernel ..." + cEol));  // noise never splits a log line
}

void tst_BoardSim::neverBoots()
{
    SimBoardProcess board;
    QVERIFY(board.start({"--scenario", scenario("boot never"), "--quiet"}));
    QVERIFY(board.openPort());
    QVERIFY(board.waitFor("Starting kernel ..." + cEol));
    board.send(cInterrupt);
    board.send("root");
    QTest::qWait(cQuietMs);
    QVERIFY(!board.console().contains("login:"));
    // With "boot never" nothing answers, not even the echo of "root".
    QVERIFY(!board.console().contains("root"));  // no terminal is up to echo
}

void tst_BoardSim::neverHalts()
{
    SimBoardProcess board;
    QVERIFY(loggedIn(board, {"--scenario", scenario("halt never"), "--quiet"}));
    board.send("poweroff");
    // With "halt never" the shutdown stops after unmounting.
    QVERIFY(board.waitFor("Unmounting local filesystems..." + cEol));
    QTest::qWait(cQuietMs);
    QVERIFY(!board.console().contains("System halted"));
}

void tst_BoardSim::consoleDies()
{
    SimBoardProcess board;
    QVERIFY(loggedIn(board, {"--scenario", scenario("", "@die"), "--quiet"}));
    runScript(board);
    QVERIFY(board.waitFor("RESPOND:Is the LED on?" + cEol));
    board.send("Yes");
    QVERIFY(board.waitFor("NOTIFY:Press reset: then OK" + cEol));
    board.send("");
    // The wait lets the script reach @die; after that the console gives no echo or prompt at all.
    QTest::qWait(cQuietMs);  // the script reaches @die
    board.clearConsole();
    board.send(cInterrupt);
    board.send("pwd");
    QTest::qWait(cQuietMs);
    QCOMPARE(board.console(), QByteArray());
}

void tst_BoardSim::vanishes_data()
{
    QTest::addColumn<QString>("scenarioName");
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QByteArray>("question");
    QTest::newRow("@vanish after the notice") << QString() << QByteArray("7") << QByteArray("RESPOND:Is the LED on?");
    QTest::newRow("lost-console, after the answer")
        << "lost-console" << QByteArray("12") << QByteArray("RESPOND:Is the green status LED on?");
}

void tst_BoardSim::vanishes()
{
    QFETCH(QString, scenarioName);
    QFETCH(QByteArray, version);
    QFETCH(QByteArray, question);
    SimBoardProcess board;
    // The "@vanish" row writes the quick board with @vanish after the NOTIFY; the other row loads
    // the shipped lost-console scenario.
    QVERIFY(loggedIn(board, {"--scenario", scenarioName.isEmpty() ? scenario("", "@vanish") : scenarioName}));
    runScript(board, version);
    QVERIFY(board.waitFor(question + cEol));
    board.send("Yes");
    board.send("");
    // Waits in the event loop: the answers still have to leave the port.
    QTRY_VERIFY_WITH_TIMEOUT(board.process().state() == QProcess::NotRunning, 10000);
    // Vanishing is a normal exit with code 0. It is reported on stderr, and the terminal path is
    // gone.
    QCOMPARE(board.process().exitCode(), 0);
    QVERIFY(board.process().readAllStandardError().contains("console vanished"));
    QVERIFY(!QFileInfo::exists(board.path()));
    QVERIFY(!board.console().contains("FINISH"));
}

void tst_BoardSim::linkFollowsTheConsole()
{
    const QString link = dir->filePath("console");
    SimBoardProcess board;
    // "--link" makes a symbolic link that points at the terminal path.
    QVERIFY(board.start({"--scenario", scenario(""), "--link", link, "--quiet"}));
    QCOMPARE(QFileInfo(link).symLinkTarget(), board.path());
    board.process().terminate();
    QVERIFY(board.process().waitForFinished(10000));
    QCOMPARE(board.process().exitCode(), 0);
    // A terminated simulator exits with code 0 and removes its link.
    QVERIFY(!QFileInfo(link).isSymLink());
}

void tst_BoardSim::badScenarioRefused()
{
    const QString bad = dir->filePath("bad.scn");
    QFile file(bad);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The second line gives boot-time a word where a number belongs.
    file.write("hostname ok\nboot-time soon\n");
    file.close();
    QProcess sim;
    sim.start(SimBoardProcess::executable(), {"--scenario", bad});
    QVERIFY(sim.waitForFinished(10000));
    QCOMPARE(sim.exitCode(), 2);
    // The simulator reports the parse error with its line number, exits with code 2 and prints no
    // terminal path.
    QVERIFY(sim.readAllStandardError().contains("line 2: bad value for boot-time: 'soon'"));
    QCOMPARE(sim.readAllStandardOutput(), QByteArray());
}

// Needs no GUI; the port and the processes only need the event loop.
QTEST_GUILESS_MAIN(tst_BoardSim)
#include "tst_boardsim.moc"
