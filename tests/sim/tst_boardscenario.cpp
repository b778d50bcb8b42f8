// The scenario files of the simulated board: settings, script, branches and
// the errors a mistyped file gets.
#include "tcboardscenario.h"
#include <QDir>
#include <QFile>
#include <QTest>

// Checks parseBoardScenario, applyPacketSeed, loadBoardScenario, boardScenarioNames and
// installedScenarioDir against inline text and the shipped folder FIXTURE_SCENARIO_DIR.
class tst_BoardScenario : public QObject
{
    Q_OBJECT
private slots:
    void defaults();
    void settings();
    void scriptAndBranches();
    void printedLinesKeepTheirBlanks();
    void errors_data();
    void errors();
    void shippedScenariosParse();
    void loadsByName();
    void scenarioDirFollowsInstallation_data();
    void scenarioDirFollowsInstallation();
    void everyScenarioDocumentedAndNamed();
};

// A board as a real one is wired: CR LF from its terminal, no adapter.
void tst_BoardScenario::defaults()
{
    tcBoardScenario s;
    QString error;
    QVERIFY2(parseBoardScenario("hostname b\n", &s, &error), qPrintable(error));
    // A file that sets only the hostname gets the defaults: CR LF line endings and no packet seed.
    QVERIFY(s.crlf);
    QVERIFY(!s.packetSeed);
    // "packets off" after "packets 9" clears the seed again, so the later line wins.
    QVERIFY(parseBoardScenario("line-ending lf\npackets 9\npackets off\n", &s, &error));
    QVERIFY(!s.crlf);
    QVERIFY(!s.packetSeed);
    // 4294967295 is the largest 32-bit unsigned value, and one more is refused.
    QVERIFY(applyPacketSeed("4294967295", &s));
    QCOMPARE(*s.packetSeed, 4294967295u);
    QVERIFY(!applyPacketSeed("4294967296", &s));
    QVERIFY(!applyPacketSeed("", &s));
    // The refused seeds, one too large and one empty, leave the earlier seed in place.
    QCOMPARE(*s.packetSeed, 4294967295u);
}

void tst_BoardScenario::settings()
{
    tcBoardScenario s;
    QString error;
    // Every setting key appears once. "packets 0" is a seed of zero, not off, and "version none"
    // empties the version.
    QVERIFY2(parseBoardScenario("# comment\nhostname b-7\nboot-time 250\nline-ending lf\nchunk 5\n"
                                "chunk-delay 20\nline-delay 30\ngarbage 9\nboot never\nhalt never\nversion none\npackets 0\n"
                                "reset-on cd\n",
                                &s, &error), qPrintable(error));
    QCOMPARE(s.hostname, QString("b-7"));
    QCOMPARE(s.bootTimeMs, 250);
    QVERIFY(!s.crlf);
    QCOMPARE(s.chunkSize, 5);
    QCOMPARE(s.chunkDelayMs, 20);
    QCOMPARE(s.lineDelayMs, 30);
    QCOMPARE(s.garbageBytes, 9);
    QVERIFY(s.packetSeed.has_value());
    QCOMPARE(*s.packetSeed, 0u);
    QVERIFY(!s.bootsUp);
    QVERIFY(!s.halts);
    QVERIFY(s.scriptVersion.isEmpty());
    QCOMPARE(s.resetOnCommand, QString("cd"));
    // There is no "script" line, so there are no entries.
    QVERIFY(s.script.empty());
}

void tst_BoardScenario::scriptAndBranches()
{
    tcBoardScenario s;
    QString error;
    // After "script", '#' is plain text. Indented yes: and no: lines attach to the RESPOND line
    // above them, several no: lines keep their order, and @delay, @hang and @reboot become entries
    // of their own kinds.
    QVERIFY2(parseBoardScenario("version 12\nscript\nplain # not a comment here\n"
                                "TESTFIXTURE:RESPOND:LED on?\n  yes: TESTFIXTURE:fine\n"
                                "  no: TESTFIXTURE:PARTIALFAIL:ERR1-1 off\n  no: @delay 40\n"
                                "@hang\n@reboot\nTESTFIXTURE:FINISH\n",
                                &s, &error), qPrintable(error));
    QCOMPARE(s.scriptVersion, QString("12"));
    // Five top-level entries: plain, RESPOND, @hang, @reboot and FINISH; branch lines are not
    // counted here.
    QCOMPARE(int(s.script.size()), 5);
    QCOMPARE(s.script[0].text, QString("plain # not a comment here"));
    const tcScriptEntry& q = s.script[1];
    QVERIFY(q.isRespond());
    QCOMPARE(int(q.onYes.size()), 1);
    QCOMPARE(q.onYes[0].text, QString("TESTFIXTURE:fine"));
    QCOMPARE(int(q.onNo.size()), 2);
    QCOMPARE(q.onNo[1].kind, tcScriptEntry::eDelay);
    QCOMPARE(q.onNo[1].delayMs, 40);
    QCOMPARE(s.script[2].kind, tcScriptEntry::eHang);
    QCOMPARE(s.script[3].kind, tcScriptEntry::eReboot);
    QVERIFY(s.script[4].isFinish());
}

// A script prints its lines as written: only the indent goes, so tabs and
// blanks inside a line or at its end reach the fixture.
void tst_BoardScenario::printedLinesKeepTheirBlanks()
{
    tcBoardScenario s;
    QString error;
    // The leading tab and blank go, while the inner tab and trailing blank stay. The blanks after
    // "no:" also go, "@delay 40\t" still parses, and a CR LF ending loses only its CR.
    QVERIFY2(parseBoardScenario("script\n\t TESTFIXTURE:PARTIALFAIL:\tERR1-1 off \n"
                                "TESTFIXTURE:RESPOND:LED on?\n  no:  TESTFIXTURE:PARTIALFAIL:E2 off\t\n"
                                "@delay 40\t\nTESTFIXTURE:FINISH:FAIL:E3 down\t\r\n",
                                &s, &error), qPrintable(error));
    QCOMPARE(int(s.script.size()), 4);
    QCOMPARE(s.script[0].text, QString("TESTFIXTURE:PARTIALFAIL:\tERR1-1 off "));
    QCOMPARE(s.script[1].onNo[0].text, QString("TESTFIXTURE:PARTIALFAIL:E2 off\t"));
    QCOMPARE(s.script[2].kind, tcScriptEntry::eDelay);
    QCOMPARE(s.script[2].delayMs, 40);
    // The trailing tab stays, but the CR of the CR LF does not.
    QCOMPARE(s.script[3].text, QString("TESTFIXTURE:FINISH:FAIL:E3 down\t"));
    QVERIFY(s.script[3].isFinish());
    // A bare FINISH line still ends the script with its blanks kept.
    QVERIFY2(parseBoardScenario("script\n  TESTFIXTURE:FINISH \t\n", &s, &error), qPrintable(error));
    QCOMPARE(s.script.back().text, QString("TESTFIXTURE:FINISH \t"));
    QVERIFY(s.script.back().isFinish());
}

void tst_BoardScenario::errors_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    // Error messages count lines from 1 and quote the offending key or value.
    QTest::newRow("unknown key") << "hostname a\nspeed 9\n" << "line 2: unknown setting 'speed'";
    QTest::newRow("negative time") << "boot-time -1\n" << "line 1: bad value for boot-time: '-1'";
    QTest::newRow("not a number") << "chunk five\n" << "line 1: bad value for chunk: 'five'";
    QTest::newRow("bad choice") << "line-ending cr\n" << "line 1: bad value for line-ending: 'cr'";
    QTest::newRow("packet seed negative") << "packets -1\n" << "line 1: bad value for packets: '-1'";
    QTest::newRow("packet seed word") << "packets on\n" << "line 1: bad value for packets: 'on'";
    QTest::newRow("hostname with slash") << "hostname a/b\n" << "line 1: bad value for hostname: 'a/b'";
    QTest::newRow("version with letters") << "version 1a\n" << "line 1: bad value for version: '1a'";
    // An empty value is still quoted, as ''.
    QTest::newRow("reset on nothing") << "reset-on\n" << "line 1: bad value for reset-on: ''";
    QTest::newRow("reset on two words") << "reset-on cd /tmp\n" << "line 1: bad value for reset-on: 'cd /tmp'";
    // The branch is the third line; the plain line before it is no RESPOND.
    QTest::newRow("branch without question") << "script\nTESTFIXTURE:hello\n  no: x\n"
                                             << "line 3: a yes:/no: branch must follow a RESPOND line";
    QTest::newRow("unknown directive") << "script\n@sleep 3\n" << "line 2: unknown directive '@sleep 3'";
    // "@delay" without a time is not a delay, so the whole line is quoted as an unknown directive.
    QTest::newRow("delay without time") << "script\n@delay\n" << "line 2: unknown directive '@delay'";
}

// A faulty file names its line and leaves the caller's scenario untouched.
void tst_BoardScenario::errors()
{
    QFETCH(QString, text);
    QFETCH(QString, error);
    tcBoardScenario s;
    // This marker shows that a failed parse applies none of the lines it had already read.
    s.hostname = "untouched";
    QString why;
    QVERIFY(!parseBoardScenario(text, &s, &why));
    QCOMPARE(why, error);
    QCOMPARE(s.hostname, QString("untouched"));
}

// Every shipped scenario, in subfolders too, loads by its name.
void tst_BoardScenario::shippedScenariosParse()
{
    // Names are relative to the folder, with subfolders joined by '/' and no ".scn", as
    // "faults/long-script" shows.
    const QStringList names = boardScenarioNames(FIXTURE_SCENARIO_DIR);
    for (const char* named : {"healthy", "faults/long-script", "lost-console", "reboot-mid-script", "reset-at-prompt",
                              "packets"})
        QVERIFY2(names.contains(named), named);
    for (const QString& name : names) {
        tcBoardScenario s;
        QString error;
        QVERIFY2(loadBoardScenario(name, FIXTURE_SCENARIO_DIR, &s, &error), qPrintable(name + ": " + error));
    }
}

void tst_BoardScenario::loadsByName()
{
    tcBoardScenario s;
    QString error;
    QVERIFY2(loadBoardScenario("finish-fail", FIXTURE_SCENARIO_DIR, &s, &error), qPrintable(error));
    QVERIFY(s.script.back().isFinish());
    // A name given with its ".scn" extension loads too.
    QVERIFY(loadBoardScenario("faults/long-script.scn", FIXTURE_SCENARIO_DIR, &s, &error));
    QVERIFY(!loadBoardScenario("no-such-scenario", FIXTURE_SCENARIO_DIR, &s, &error));
    QVERIFY(error.contains("no-such-scenario"));
    // An unknown name tells which ones there are.
    QVERIFY2(error.contains("the scenarios are: ") && error.contains("healthy") && error.contains("faults/long-script"),
             qPrintable(error));
    // A missing name inside a subfolder still lists the names there are.
    QVERIFY(!loadBoardScenario("faults/no-such", FIXTURE_SCENARIO_DIR, &s, &error));
    QVERIFY(error.contains("faults/long-script"));
}

// The simulator looks beside its own installation, wherever that is.
void tst_BoardScenario::scenarioDirFollowsInstallation_data()
{
    QTest::addColumn<QString>("applicationDir");
    QTest::addColumn<QString>("scenarioDir");
    QTest::newRow("installed") << "/usr/bin" << "/usr/share/testfixture/scenarios";
    QTest::newRow("unpacked") << "/tmp/x/usr/bin" << "/tmp/x/usr/share/testfixture/scenarios";
    QTest::newRow("build tree") << "/src/build/bin" << "/src/build/share/testfixture/scenarios";
}

void tst_BoardScenario::scenarioDirFollowsInstallation()
{
    QFETCH(QString, applicationDir);
    QFETCH(QString, scenarioDir);
    // Each row expects the parent of applicationDir followed by share/testfixture/scenarios, for
    // example "/src/build/bin" gives "/src/build/share/testfixture/scenarios".
    QCOMPARE(installedScenarioDir(applicationDir), scenarioDir);
}

// What a person reads about the scenarios covers them all (each one loads
// by its name: shippedScenariosParse).
void tst_BoardScenario::everyScenarioDocumentedAndNamed()
{
    QFile readme(QString(FIXTURE_SCENARIO_DIR) + "/README.md");
    QVERIFY(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    const QStringList names = boardScenarioNames(FIXTURE_SCENARIO_DIR);
    // With at least 16 names, an empty or partly read folder can't pass the loop below without any
    // checks.
    QVERIFY(names.size() >= 16);
    for (const QString& name : names)
        QVERIFY2(text.contains("\n| `" + name + ".scn` | "), qPrintable(name + " is not in the table"));
}

// Needs no GUI; QTest supplies main and the event loop.
QTEST_GUILESS_MAIN(tst_BoardScenario)
#include "tst_boardscenario.moc"
