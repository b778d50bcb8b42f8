// Whole production runs: the real viewer, the real plug-in module and the
// simulated board over a pseudo-terminal, judged by the files they leave.
#include "fixturerun.h"
#include "storedrows.h"
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QVector>
#include <algorithm>

namespace {
// Name patterns handed to FixtureRun's text() and files() to pick out the files a run leaves; the
// star covers the part of each name that differs from run to run.
const QString cStatusLog = "Connection-*.log";
const QString cConsoleLog = "Console-*.log";
const QString cFrame = "USB3-*.png";
// The boxed section headers of a run that goes to the end, in the order headersIn must find them;
// runs that stop early expect a shorter list ending in the cancellation shutdown header instead.
const QStringList cHeaders = {"Power Override Test", "HDMI Output", "Boot-up and Login",
                              "ARM Test Script", "Capture USB 3 Image", "Shut down"};
// The rule drawn above and below each header. It ends in a newline so header() can join it
// directly, and checks on the very end of a status log trim it because the log ends on the rule
// with no newline after it.
const QString cHeaderRule = "+-------------------------------------------------------------------------------\n";
// The header of the engine's own shutdown. Checks follow it directly with the closing rule, a
// blank line and the prompt wait, so the first step after the header is pinned.
const QString cCancelShutdown = "| Shut down due to failure or cancellation\n";
// The cell count checkSessionColumns demands, so indexes 0 to 14 are valid in every record it has
// passed.
constexpr int cColumns = 15;
// The same file name serves the shared temporary folder and each run's own logs folder.
const char* const cResultsFile = "results.sqlite";
// Milliseconds given to fixture-report to finish: 60 seconds.
constexpr int cReportMs = 60000;
// The fixture's wear store and the daughter card the shipped script scans.
const QString cInsertionsKey = "TestFixture/insertions";
// Matches the daughter card cell, index 10, that checkSessionColumns expects, so the seeded wear
// count applies to the card the runs scan.
const QString cDaughterCard = "2002";
// refusedRunAfterAPass seeds one less than this, so the first run reaches the limit exactly and
// the second is refused.
constexpr int cMaxInsertions = 500;

// The rows of one table of fixture-report's terminal output, each split
// into its cells.
QList<QStringList> tableRows(const QString& report, const QString& title)
{
    // Stays empty when the title is not found, so a comparison with an expected table fails with a
    // readable diff.
    QList<QStringList> rows;
    // The leading newline makes the title match only a whole line and not a word inside another
    // line.
    const int at = report.indexOf("\n" + title + "\n");
    if (at < 0)
        return rows;
    // at points at the newline before the title, so adding the title's length plus both newlines
    // lands on the next line; for the title "Runs", at + 4 + 2 is the first character after
    // "Runs\n". lines[0] is then the column heads and lines[1] the rule, which is why the loop
    // starts at 2.
    const QStringList lines = report.mid(at + title.size() + 2).split('\n');
    // The column heads and the rule come first; an empty line, or the rule
    // above the total row, ends it.
    for (int i = 2; i < lines.size() && !lines[i].isEmpty() && lines[i] != "(none)" && !lines[i].startsWith("--"); ++i)
        rows << lines[i].split(QRegularExpression("\\s{2,}"));
    // Cells are split on two or more blanks, so single-blank text such as "USB 3: link down" stays
    // one cell; "80-004410   3    1" gives {"80-004410", "3", "1"}.
    return rows;
}

// Reads a scenario file from the source tree named by FIXTURE_SOURCE_DIR, taking the ".scn" file
// under sim/scenarios; a name with a subfolder such as "faults/long-script" keeps it.
QString shippedScenario(const QString& name)
{
    QFile file(qEnvironmentVariable("FIXTURE_SOURCE_DIR") + "/sim/scenarios/" + name + ".scn");
    // A file that cannot be opened gives an empty QString, so the callers' contains and startsWith
    // checks fail instead of stopping the test.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString header(const QString& name)
{
    // Three lines: rule, "| name", rule. Searching for this with contains proves a step came
    // straight after its own section's header.
    return cHeaderRule + "| " + name + "\n" + cHeaderRule;
}

// The order in which the boxed headers appear in a status log.
QStringList headersIn(const QString& status)
{
    // Box rules start with "+" and step lines with "*", so only the middle line of each box starts
    // with "| ".
    QStringList found;
    for (const QString& line : status.split('\n')) {
        // The summary line has the same "| " form but is not a section header, so it is skipped;
        // mid(2) drops the "| ".
        if (line.startsWith("| ") && !line.startsWith("| Test Set Summary"))
            found << line.mid(2);
    }
    return found;
}
} // namespace

// QtTest runs these slots in the order they are declared. reportOfTheRuns comes last because it
// reads the shared results database, which the earlier slots fill through shareResults and note
// through noteStored.
class tst_E2E : public QObject
{
    Q_OBJECT
private slots:
    void healthyBoard();
    void failingRuns_data();
    void failingRuns();
    void finishFailStopsAfterScript();
    void tabsInScriptReports_data();
    void tabsInScriptReports();
    void scriptReportsNoneMissed_data();
    void scriptReportsNoneMissed();
    void wrongFrame();
    void consoleLostOrBoardRestarted_data();
    void consoleLostOrBoardRestarted();
    void cancelAfterBoot_data();
    void cancelAfterBoot();
    void twoRunsOneWorkOrder();
    void unexpectedDialogAnsweredSafely();
    void runThatCannotStart();
    void refusedRunAfterAPass();
    void oneCommandRun_data();
    void oneCommandRun();
    void oneCommandHelp();
    void oneCommandOwnSummary_data();
    void oneCommandOwnSummary();
    void oneCommandChecksBeforeBuild_data();
    void oneCommandChecksBeforeBuild();
    void oneCommandCannotStart_data();
    void oneCommandCannotStart();
    void reportOfTheRuns();

private:
    // The columns every record of the shipped operator script carries.
    void checkSessionColumns(const QStringList& record);
    // The run stores into the results database the report reads, and what
    // it should count there is noted.
    void shareResults(FixtureRun& run) const { run.resultsDatabase = results.filePath(cResultsFile); }
    // Records a run for reportOfTheRuns to count. It is only meant for runs that called
    // shareResults, since the report reads only the shared database.
    void noteStored(bool passed, const QString& failure);

    // One entry per run written to the shared database, kept in run order; the first and the last
    // decide the yields reportOfTheRuns expects.
    struct tsStoredRun
    {
        // The run's verdict as the test expected it.
        bool passed = false;
        // The failure's first word; it is empty for a pass and then not counted as a failure code.
        QString code;
    };
    // Lives as long as the test object, so the database it holds outlasts each slot until
    // reportOfTheRuns reads it.
    QTemporaryDir results;
    QVector<tsStoredRun> stored;
};

void tst_E2E::noteStored(bool passed, const QString& failure)
{
    // section(' ', 0, 0) keeps the text before the first blank: "ERR0-2 Smoke from J4" gives
    // "ERR0-2", and an empty failure gives an empty code.
    stored << tsStoredRun{passed, failure.section(' ', 0, 0)};
}

// Checks the cells that stay the same for every run of the shipped operator script. Cells 4, 6, 7,
// 11 and 13 vary with the outcome and are left to each caller.
void tst_E2E::checkSessionColumns(const QStringList& record)
{
    // QCOMPARE returns from the function when it fails, so the indexing below never runs on a
    // short record.
    QCOMPARE(record.size(), cColumns);
    QCOMPARE(record[0], QString("LogEntry7"));
    QCOMPARE(record[1], QString("USB 3 Interface Board"));
    QCOMPARE(record[2], QString("57"));
    QCOMPARE(record[3], QString("Power IO USB 3.0 HDMI Brevlor"));
    QCOMPARE(record[5], QString());
    // The timestamp cell is checked by shape only: one- or two-digit fields, a four-digit year,
    // h:mm:ss and AM or PM.
    QVERIFY2(QRegularExpression("^\\d{1,2}/\\d{1,2}/\\d{4} \\d{1,2}:\\d{2}:\\d{2} [AP]M$").match(record[8]).hasMatch(),
             qPrintable(record[8]));
    QCOMPARE(record[9], QString("01-02-3"));
    QCOMPARE(record[10], QString("2002"));
    QCOMPARE(record[12], QString("1001"));
    QCOMPARE(record[14], QString("80-004410"));
}

void tst_E2E::healthyBoard()
{
    FixtureRun run;
    // Must come before start() so the run writes into the shared database that reportOfTheRuns
    // reads.
    shareResults(run);
    QVERIFY(run.start("healthy", FixtureRun::healthyOperator()));
    QVERIFY2(run.exitCode == 0, run.output + run.errors);
    // Follows the exit-code check, so stored only gains an entry once the verdict was the expected
    // one.
    noteStored(true, QString());
    QVERIFY(run.output.contains("| Test Set Summary: Succeeded"));

    const QString status = run.text(cStatusLog);
    QCOMPARE(headersIn(status), cHeaders);
    // The boot wait must be the first step under its header, and it must pass.
    QVERIFY(status.contains(header("Boot-up and Login") + "\n* Waiting up to 35 seconds for Linux to boot.\n----> Pass\n"));
    QVERIFY(status.contains("* Listening for tag 'TESTFIXTURE' with 45 second timeout\n"));
    QVERIFY(status.contains("* Is the green status LED on? [Yes]\n"));
    // The log ends on the closing rule with no newline after it, so the trimmed rule is compared.
    QVERIFY(status.endsWith("| Test Set Summary: Succeeded\n" + cHeaderRule.trimmed()));
    QVERIFY(!status.contains("Failures Detected"));

    const QString console = run.text(cConsoleLog);
    QVERIFY(console.contains("usb3board login: root"));
    QVERIFY(console.contains("Test script version: 12\n"));
    QVERIFY(console.contains("TESTFIXTURE:FINISH:SUCCESS\n"));
    QVERIFY(console.contains("reboot: System halted\n"));

    // value(0) gives an empty path when no frame was saved, and the null image that results then
    // fails the size check.
    const QImage frame(run.files(cFrame).value(0));
    QCOMPARE(frame.size(), QSize(2560, 2160));
    // The top-left pixel of the captured frame must be black.
    QCOMPARE(qGray(frame.pixel(0, 0)), 0);

    const QList<QStringList> records = run.records();
    QCOMPARE(records.size(), 1);
    checkSessionColumns(records[0]);
    // Cell 4 carries the script version the board printed, 12 here.
    QCOMPARE(records[0][4], QString("12"));
    QCOMPARE(records[0][6], QString("True"));
    // A pass leaves the failure-code cell empty.
    QCOMPARE(records[0][7], QString());
    // Cells 11 and 13 both start at 1; twoRunsOneWorkOrder shows that 11 counts every run of the
    // daughter card, while 13 counts the main board only on its first run.
    QCOMPARE(records[0][11], QString("1"));
    QCOMPARE(records[0][13], QString("1"));
}

void tst_E2E::failingRuns_data()
{
    QTest::addColumn<QString>("scenario");
    // One operator-script line that overrides the healthy operator's answer, in the form: on, the
    // dialog text, the answer.
    QTest::addColumn<QString>("overrides");
    // The failure as the end of the status log lists it; its first word is the code that goes into
    // the record.
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("logLine");
    QTest::newRow("script question answered No: PARTIALFAIL")
        << "respond-no-partialfail" << "on \"green status LED\" no" << "ERR260-1 Status LED off"
        << "* PARTIALFAIL:ERR260-1 Status LED off\n----> Fail\n";
    QTest::newRow("HDMI question answered No")
        << "healthy" << "on \"valid color bars\" no" << "ERR250-2 HDMI output error"
        << "* Do you see a valid color bars image on the HDMI monitor? [No]\n----> Fail\n";
}

// A failed check does not stop the run: all six sections still run, the
// board is powered off by the sequence itself, and the record says False.
void tst_E2E::failingRuns()
{
    QFETCH(QString, scenario);
    QFETCH(QString, overrides);
    QFETCH(QString, failure);
    QFETCH(QString, logLine);
    FixtureRun run;
    shareResults(run);
    QVERIFY(run.start(scenario, FixtureRun::healthyOperator(overrides)));
    // 1 is a run that ran and failed; 2, in later tests, is an operator script that could not be
    // carried out.
    QVERIFY2(run.exitCode == 1, run.output + run.errors);
    noteStored(false, failure);

    const QString status = run.text(cStatusLog);
    QCOMPARE(headersIn(status), cHeaders);
    QVERIFY2(status.contains(logLine), qPrintable(status));
    QVERIFY(status.contains("| Test Set Summary: Failed\n"));
    // The single failure comes last, indented four blanks under its heading.
    QVERIFY(status.endsWith("Failures Detected:\n    " + failure + "\n"));
    QVERIFY(run.text(cConsoleLog).contains("reboot: System halted\n"));

    const QList<QStringList> records = run.records();
    QCOMPARE(records.size(), 1);
    checkSessionColumns(records[0]);
    QCOMPARE(records[0][4], QString("12"));
    QCOMPARE(records[0][6], QString("False"));
    // The record's code cell holds each code followed by a blank, so one failure gives "ERR260-1
    // ".
    QCOMPARE(records[0][7], failure.section(' ', 0, 0) + " ");
}

// FINISH:FAIL is fatal: the camera section and the sequence's own shutdown
// are left out, and the engine powers the booted board off itself.
void tst_E2E::finishFailStopsAfterScript()
{
    FixtureRun run;
    QVERIFY(run.start("finish-fail", FixtureRun::healthyOperator()));
    QVERIFY2(run.exitCode == 1, run.output + run.errors);

    const QString status = run.text(cStatusLog);
    // Five headers: neither the capture section nor the sequence's own "Shut down" section
    // appears.
    QCOMPARE(headersIn(status), QStringList({"Power Override Test", "HDMI Output", "Boot-up and Login",
                                             "ARM Test Script", "Shut down due to failure or cancellation"}));
    QVERIFY(status.contains("* FAIL:ERR260-3 USB 3 hub not enumerated\n----> Fail\n"));
    // The cancellation box is followed by a blank line and then at once by the prompt wait.
    QVERIFY(status.contains(cCancelShutdown + cHeaderRule + "\n* Waiting up to 10 seconds for the command prompt.\n"));
    QVERIFY(status.contains("* Sending text to the camera via the serial port: 'poweroff'\n"
                            "* Waiting up to 60 seconds for the system to shut down.\n----> Pass\n"
                            "* Board halted. Flip the main power switch to the off position. [Ok]\n"));
    QVERIFY(status.endsWith("Failures Detected:\n    ERR260-3 USB 3 hub not enumerated\n"));
    // The capture section never ran, so no frame file was saved.
    QVERIFY(run.files(cFrame).isEmpty());
    QVERIFY(run.text(cConsoleLog).contains("reboot: System halted\n"));

    const QList<QStringList> records = run.records();
    QCOMPARE(records.size(), 1);
    checkSessionColumns(records[0]);
    QCOMPARE(records[0][6], QString("False"));
    QCOMPARE(records[0][7], QString("ERR260-3 "));
}

void tst_E2E::tabsInScriptReports_data()
{
    QTest::addColumn<QString>("scenario");
    // The exact line the scenario file holds and the board sends, tab included.
    QTest::addColumn<QString>("line");
    // The failure text as the status log shows it, with the tab gone.
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<QString>("failure");
    QTest::newRow("tab before the FINISH verdict")
        << "finish-fail-tab" << "TESTFIXTURE:FINISH:\tFAIL:ERR320-1 USB 3: link down"
        << "* FAIL:ERR320-1 USB 3: link down\n----> Fail\n" << "ERR320-1 USB 3: link down";
    QTest::newRow("tab at the end of the FINISH:FAIL reason")
        << "finish-fail-trailing-tab" << "TESTFIXTURE:FINISH:FAIL:ERR320-1 USB 3: link down\t"
        << "* FAIL:ERR320-1 USB 3: link down\n----> Fail\n" << "ERR320-1 USB 3: link down";
    QTest::newRow("tab before the PARTIALFAIL reason")
        << "partialfail-tab" << "TESTFIXTURE:PARTIALFAIL:\tERR260-1 Status LED off"
        << "* PARTIALFAIL:ERR260-1 Status LED off\n" << "ERR260-1 Status LED off";
}

// A tab the board's script puts around a protocol field is a blank: the
// verdict is still read, and the failure goes into the status log, the CSV
// record and the results database as the script meant it, tab left out.
void tst_E2E::tabsInScriptReports()
{
    QFETCH(QString, scenario);
    QFETCH(QString, line);
    QFETCH(QString, logLine);
    QFETCH(QString, failure);
    // An editor that trims or expands tabs would leave nothing to test.
    QVERIFY2(shippedScenario(scenario).contains("\n" + line + "\n"), qPrintable(scenario + " lost its tab"));
    FixtureRun run;
    QVERIFY(run.start(scenario, FixtureRun::healthyOperator()));
    QVERIFY2(run.exitCode == 1, run.output + run.errors);
    // The console log still holds the tab, so it was dropped when the line was read and not when
    // it was sent.
    QVERIFY2(run.text(cConsoleLog).contains(line + "\n"), "the board did not send the line as written");

    const QString status = run.text(cStatusLog);
    QVERIFY2(status.contains(logLine), qPrintable(status));
    QVERIFY(status.contains("| Test Set Summary: Failed\n"));
    QVERIFY2(status.endsWith("Failures Detected:\n    " + failure + "\n"), qPrintable(status));
    // Checks both the written-out two-character form and a real tab character.
    QVERIFY(!status.contains("\\t") && !status.contains('\t'));

    const QString code = failure.section(' ', 0, 0);
    const QList<QStringList> records = run.records();
    QCOMPARE(records.size(), 1);
    checkSessionColumns(records[0]);
    QCOMPARE(records[0][6], QString("False"));
    QCOMPARE(records[0][7], code + " ");

    // Without shareResults the run writes the database into its own logs folder.
    const QString database = run.logs() + "/" + cResultsFile;
    // The database stores the verdict as 0 and the code with no trailing blank, unlike the CSV
    // cell.
    QCOMPARE(storedRows(database, "SELECT passed, failure_codes FROM runs"), (QList<QStringList>{{"0", code}}));
    QCOMPARE(storedRows(database, "SELECT code, text FROM failures ORDER BY position"),
             (QList<QStringList>{{code, failure}}));
}

void tst_E2E::scriptReportsNoneMissed_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<QString>("failure");
    // The report stands only after a 70,000-character stretch, so a reader that cuts long lines
    // short would miss it.
    QTest::newRow("PARTIALFAIL at the end of a 70,000-character line")
        << "long-line-partialfail" << "* PARTIALFAIL:ERR260-9 USB 3 link dropped during soak\n----> Fail\n"
        << "ERR260-9 USB 3 link dropped during soak";
    // A verdict word that is not understood becomes a failure of its own, ERR0-11, whose text
    // quotes the word.
    const QString unreadable = "ERR0-11 The test script's verdict could not be read: 'FAILED'";
    QTest::newRow("a verdict spelt FAILED") << "finish-failed" << "* " + unreadable + "\n----> Fail\n" << unreadable;
}

// What a script reports fails the board, wherever on its line the report
// stands and however it spells a verdict that is not SUCCESS.
void tst_E2E::scriptReportsNoneMissed()
{
    QFETCH(QString, scenario);
    QFETCH(QString, logLine);
    QFETCH(QString, failure);
    FixtureRun run;
    QVERIFY(run.start(scenario, FixtureRun::healthyOperator()));
    QVERIFY2(run.exitCode == 1, run.output + run.errors);
    const QString status = run.text(cStatusLog);
    // Only the last 3000 characters are printed on failure, since the log holds the very long
    // line.
    QVERIFY2(status.contains(logLine), qPrintable(status.right(3000)));
    QVERIFY2(status.endsWith("Failures Detected:\n    " + failure + "\n"), qPrintable(status.right(3000)));
    const QString code = failure.section(' ', 0, 0);
    const QList<QStringList> records = run.records();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0][6], QString("False"));
    QCOMPARE(records[0][7], code + " ");
    QCOMPARE(storedRows(run.logs() + "/" + cResultsFile, "SELECT passed, failure_codes FROM runs"),
             (QList<QStringList>{{"0", code}}));
}

void tst_E2E::wrongFrame()
{
    QProcessEnvironment env;
    // The value names the one pixel the simulated camera spoils; the expected log below reports
    // that same pixel, (3, 0).
    env.insert("FIXTURE_SIM_CAMERA_WRONG_PIXEL", "3,0");
    FixtureRun run;
    QVERIFY(run.start("healthy", FixtureRun::healthyOperator(), env));
    QVERIFY2(run.exitCode == 1, run.output + run.errors);

    // The failure message ends with this frame's path, so the path is read from the files first.
    const QString frameFile = run.files(cFrame).value(0);
    QVERIFY(!frameFile.isEmpty());
    const QString status = run.text(cStatusLog);
    QCOMPARE(headersIn(status), cHeaders);
    // A 16x16 block from (0, 0) is compared, and only the spoiled pixel is reported, with
    // reference and captured values.
    QVERIFY(status.contains("* Frame did not match reference image\n"
                            "* Captured frame dimensions: 2560 x 2160\n"
                            "Reference frame dimensions: 2560 x 2160\n"
                            "16x16 pixel comparison starting at (0, 0):\n"
                            "    Mismatch (3, 0): ref=0xff000000, pix=0xffffffff\n----> Fail\n"));
    QVERIFY(status.endsWith("Failures Detected:\n    ERR250-4 Captured frame does not match reference image: "
                            + frameFile + "\n"));
    const QList<QStringList> records = run.records();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0][6], QString("False"));
    QCOMPARE(records[0][7], QString("ERR250-4 "));
}

void tst_E2E::consoleLostOrBoardRestarted_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("failure");
    // Text that must appear where the failing step stopped.
    QTest::addColumn<QString>("failedStep");
    // The operator dialog that ends the engine's shutdown once every one of its steps has failed.
    QTest::addColumn<QString>("lastPrompt");
    // Texts the console log must show in this order.
    QTest::addColumn<QStringList>("console");
    // What record cell 4 must hold; it is empty in the reset row, whose failed step is still the
    // cd into the test folder.
    QTest::addColumn<QString>("scriptVersion");

    const QString answered = "* Is the green status LED on? [Yes]\n----> Fail\n";
    const QString unresponsive = "Board unresponsive. Flip the main power switch to the off position.";
    // The panel's notice of the loss comes first.
    QTest::newRow("console lost mid-script")
        << "lost-console" << "ERR0-7 Lost the serial console on "
        << "* Is the green status LED on? [Yes]\n* Lost the serial console: the board's side of "
        << "Lost the serial console. Flip the main power switch to the off position, then check the serial "
           "cable and the USB serial adapter."
        << QStringList{"Is the green status LED on?"} << "12";
    QTest::newRow("board restarts mid-script")
        << "reboot-mid-script" << "ERR0-8 The board restarted during the test" << answered << unresponsive
        << QStringList{"Is the green status LED on?", "reboot: Restarting system"} << "12";
    QTest::newRow("board resets during the prompt wait")
        << "reset-at-prompt" << "ERR0-8 The board restarted during the test"
        << "'cd /home/root/io_test_fixture'\n* Waiting up to 5 seconds for the command prompt.\n----> Fail\n"
        << unresponsive << QStringList{"cd /home/root/io_test_fixture", "U-Boot SPL "} << "";
}

// The console goes, or the board starts again, in the middle of the run:
// the step then running fails at once and so does each step of the engine's
// shutdown after it, with no time-out waited out; the failure list, the CSV
// record and the results database carry the one code once.
void tst_E2E::consoleLostOrBoardRestarted()
{
    QFETCH(QString, scenario);
    QFETCH(QString, failure);
    QFETCH(QString, failedStep);
    QFETCH(QString, lastPrompt);
    QFETCH(QStringList, console);
    QFETCH(QString, scriptVersion);
    FixtureRun run;
    QVERIFY(run.start(scenario, FixtureRun::healthyOperator()));
    QVERIFY2(run.exitCode == 1, run.output + run.errors);
    // What the board said, in this order.
    const QString consoleLog = run.text(cConsoleLog);
    // Each search starts where the last one matched, so the texts must appear in this order; -1
    // fails at once and QVERIFY2 returns.
    int at = 0;
    for (const QString& text : qAsConst(console)) {
        at = consoleLog.indexOf(text, at);
        QVERIFY2(at >= 0, qPrintable(text));
    }

    const QString status = run.text(cStatusLog);
    QCOMPARE(headersIn(status), QStringList({"Power Override Test", "HDMI Output", "Boot-up and Login",
                                             "ARM Test Script", "Shut down due to failure or cancellation"}));
    QVERIFY2(status.contains(failedStep), qPrintable(status));
    // The shutdown's prompt wait fails at once, and the operator is then told to switch the power
    // off and answers Ok.
    QVERIFY2(status.contains(cCancelShutdown + cHeaderRule + "\n* Waiting up to 10 seconds for the command prompt.\n"
                             "----> Fail\n* " + lastPrompt + " [Ok]\n"),
             qPrintable(status));
    QVERIFY(!status.contains("FINISH"));
    // The steps failed without waiting out a time-out.
    QVERIFY(!status.contains("Timed out"));
    QVERIFY(status.contains("| Test Set Summary: Failed\n"));
    const int listed = status.indexOf("Failures Detected:\n    " + failure);
    QVERIFY2(listed >= 0, qPrintable(status));
    // From the listed failure to the end there are exactly two newlines, the one ending the entry
    // and the one after it, so the code is listed once and nothing follows it.
    QCOMPARE(status.mid(listed).count('\n'), 2);

    const QString code = failure.section(' ', 0, 0);
    const QList<QStringList> records = run.records();
    QCOMPARE(records.size(), 1);
    checkSessionColumns(records[0]);
    QCOMPARE(records[0][4], scriptVersion);
    QCOMPARE(records[0][6], QString("False"));
    QCOMPARE(records[0][7], code + " ");

    const QString database = run.logs() + "/" + cResultsFile;
    QCOMPARE(storedRows(database, "SELECT passed, failure_codes FROM runs"), (QList<QStringList>{{"0", code}}));
    const QList<QStringList> stored = storedRows(database, "SELECT code, text FROM failures ORDER BY position");
    // One failure row only: the loss is not counted again for each shutdown step that failed after
    // it.
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored[0].value(0), code);
    QVERIFY2(stored[0].value(1).startsWith(failure), qPrintable(stored[0].value(1)));
}

void tst_E2E::cancelAfterBoot_data()
{
    // The answer given to the Cancellation Reason dialog: a preset reason, or "Custom..." followed
    // by the text typed.
    QTest::addColumn<QString>("reason");
    // The failure that reason becomes: ERR0-3 and ERR0-4 for the presets, and ERR0-2 followed by
    // the typed text for a custom one.
    QTest::addColumn<QString>("recorded");
    QTest::newRow("did not boot") << "reason \"Did not boot\"" << "ERR0-3 Did not boot";
    QTest::newRow("did not power on") << "reason \"Did not power on\"" << "ERR0-4 Did not power on";
    QTest::newRow("custom") << "reason \"Custom...\" \"Smoke from J4\"" << "ERR0-2 Smoke from J4";
}

// Cancel while the board's script runs: the reason is asked, the engine
// shuts the booted board down, and the record carries the reason's code.
void tst_E2E::cancelAfterBoot()
{
    QFETCH(QString, reason);
    QFETCH(QString, recorded);
    FixtureRun run;
    shareResults(run);
    // The operator cancels as soon as the status log shows the board listening for the script's
    // tag, then confirms and gives the reason; the slow-script scenario gives it time to do so.
    QVERIFY(run.start("slow-script", FixtureRun::healthyOperator(
                                     "when status \"Listening for tag 'TESTFIXTURE'\" cancel\n"
                                     "on \"Are you sure you want to cancel the test?\" yes\n"
                                     "on \"Cancellation Reason\" " + reason)));
    QVERIFY2(run.exitCode == 1, run.output + run.errors);
    noteStored(false, recorded);

    const QString status = run.text(cStatusLog);
    QVERIFY(status.contains("Are you sure you want to cancel the test? [Yes]\n"));
    QVERIFY(status.contains("\nCancelling tests...\n"));
    QVERIFY(status.contains("----> Cancelled\n"));
    QVERIFY(status.contains(cCancelShutdown));
    // The capture section never starts after a cancel.
    QVERIFY(!status.contains(header("Capture USB 3 Image")));
    QVERIFY(status.contains("* Board halted. Flip the main power switch to the off position. [Ok]\n"));
    QVERIFY(status.endsWith("Failures Detected:\n    " + recorded + "\n"));
    QVERIFY(run.text(cConsoleLog).contains("reboot: System halted\n"));

    const QList<QStringList> records = run.records();
    QCOMPARE(records.size(), 1);
    checkSessionColumns(records[0]);
    QCOMPARE(records[0][6], QString("False"));
    QCOMPARE(records[0][7], recorded.section(' ', 0, 0) + " ");
}

// One work order, one station, one day: one summary file with a line per
// run; the daughter card counts each run, the main board only its first.
void tst_E2E::twoRunsOneWorkOrder()
{
    // The same part number, main board and work order as the healthy operator's scan (record cells
    // 14, 2 and 9), then a second run.
    const QString secondRun = "scan 80-004410,57,01-02-3\nrun\n";
    FixtureRun run;
    QVERIFY(run.start("healthy", FixtureRun::healthyOperator() + secondRun));
    QVERIFY2(run.exitCode == 0, run.output + run.errors);
    QCOMPARE(run.output.count("| Test Set Summary: Succeeded"), 2);

    // One summary file for the work order, but each run has its own status log, console log and
    // frame.
    QCOMPARE(run.files("WO *.log").size(), 1);
    QCOMPARE(run.files(cStatusLog).size(), 2);
    QCOMPARE(run.files(cConsoleLog).size(), 2);
    QCOMPARE(run.files(cFrame).size(), 2);
    const QList<QStringList> records = run.records();
    QCOMPARE(records.size(), 2);
    for (const QStringList& record : records) {
        checkSessionColumns(record);
        QCOMPARE(record[6], QString("True"));
    }
    QCOMPARE(records[0][11], QString("1"));
    QCOMPARE(records[0][13], QString("1"));
    // The daughter card's count goes from 1 to 2, while the main board's stays at 1 because it was
    // already counted.
    QCOMPARE(records[1][11], QString("2"));
    QCOMPARE(records[1][13], QString("1"));
}

// A dialog the script does not know gets the careful answer (No), is
// reported, and the operator ends with "not carried out".
void tst_E2E::unexpectedDialogAnsweredSafely()
{
    QString op = FixtureRun::healthyOperator();
    // Without this answer the HDMI question is a dialog the operator script does not expect.
    op.remove("on \"valid color bars\" yes\n");
    FixtureRun run;
    QVERIFY(run.start("healthy", op));
    // 2 because the operator met a dialog it did not know, even though it answered it.
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.errors.contains("operator: unexpected dialog: HDMI Output | Do you see a valid color bars image"));
    QVERIFY(run.text(cStatusLog).contains("on the HDMI monitor? [No]\n"));
    // The run still went to the end and wrote its record.
    QCOMPARE(run.records().size(), 1);
}

// Nothing scanned: the panel refuses the run with a warning; the script
// could not be carried out.
void tst_E2E::runThatCannotStart()
{
    FixtureRun run;
    // An operator script that scans nothing and only answers the two warnings the panel shows when
    // asked to run.
    QVERIFY(run.start("healthy", "timeout 60\nlog-path\nport\nrun\non \"Can't find last used serial port\" ok\n"
                                 "on \"Main board serial number cannot be 0\" ok\n"));
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.errors.contains("operator: run 1 did not start"));
    // A run that never started writes no record.
    QVERIFY(run.records().isEmpty());
}

// A worn daughter card: the first run takes its last insertion, so the
// panel refuses the second. The status log still shows the first run's
// summary; the operator goes by the panel's count of ended runs instead.
void tst_E2E::refusedRunAfterAPass()
{
    FixtureRun run;
    // The wear store maps card number to insertions made; seeding one below the limit leaves the
    // card one run.
    run.settings.insert(cInsertionsKey, QVariantMap{{cDaughterCard, cMaxInsertions - 1}});
    QVERIFY(run.start("healthy", FixtureRun::healthyOperator("on \"Replace Daughter Card Soon\" ok\n"
                                                             "on \"has reached its maximum allowed\" ok\n")
                                     + "scan 80-004410,58,01-02-3\nrun\n"));
    QVERIFY2(run.exitCode == 2, run.output + run.errors);
    // The process output is a byte array, so the expected text is converted to UTF-8.
    QVERIFY(run.output.contains(
        ("operator: run 1 succeeded\n" + cHeaderRule + "| Test Set Summary: Succeeded\n").toUtf8()));
    QVERIFY(run.output.contains(
        ("operator: \"Replace Daughter Card | Daughter card " + cDaughterCard + " has reached its maximum").toUtf8()));
    // The refusal is reported on standard error as a problem of the operator script.
    QVERIFY2(run.errors.contains("operator: run 2 did not start\n"), run.errors);
    // Nothing else is said about the run that never was.
    QVERIFY(!run.output.contains("operator: run 2 "));
    QCOMPARE(run.output.count("| Test Set Summary: "), 1);
    QCOMPARE(run.output.count("operator: files written:"), 1);
    // Both runs are counted, but only as one pass and one problem, which makes the exit code 2.
    QVERIFY(run.output.contains("operator: 2 run(s), 0 failed, 1 problem(s); exit code 2\n"));

    const QList<QStringList> records = run.records();
    QCOMPARE(records.size(), 1);
    checkSessionColumns(records[0]);
    QCOMPARE(records[0][6], QString("True"));
    // The first run used the last insertion, taking the count to the limit.
    QCOMPARE(records[0][11], QString::number(cMaxInsertions));
    QCOMPARE(run.files(cStatusLog).size(), 1);
    // The refused run counted no insertion.
    const QSettings store(run.settingsFile(), QSettings::IniFormat);
    // The count stays at the limit and not one above it.
    QCOMPARE(store.value(cInsertionsKey).toMap().value(cDaughterCard).toInt(), cMaxInsertions);
}

void tst_E2E::oneCommandRun_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("verdict");
    QTest::newRow("healthy") << "healthy" << 0 << "True";
    // A scenario given by file; the test expands it to a full path under sim/scenarios, while
    // "healthy" is passed by name.
    QTest::newRow("finish-fail by file") << "finish-fail.scn" << 1 << "False";
}

// sim/run-fixture.sh, which `./fixture run` calls.
void tst_E2E::oneCommandRun()
{
    QFETCH(QString, scenario);
    QFETCH(int, exitCode);
    QFETCH(QString, verdict);
    const QString source = qEnvironmentVariable("FIXTURE_SOURCE_DIR");
    QTemporaryDir logs;
    QProcess script;
    // Without a runtime folder Qt would say so on every run.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("XDG_RUNTIME_DIR");
    script.setProcessEnvironment(env);
    script.start(source + "/sim/run-fixture.sh",
                 {qEnvironmentVariable("FIXTURE_BIN_DIR") + "/..", "--logs", logs.path(), "--scenario",
                  scenario == "healthy" ? scenario : source + "/sim/scenarios/" + scenario});
    // Up to three minutes for the script to build, if it needs to, and to run.
    QVERIFY(script.waitForFinished(180000));
    const QByteArray out = script.readAllStandardOutput();
    const QByteArray err = script.readAllStandardError();
    QVERIFY2(script.exitCode() == exitCode, out + err);
    // Only what matters: no platform chatter after the dialogs.
    for (const char* chatter : {"propagateSizeHints", "XDG_RUNTIME_DIR"})
        QVERIFY2(!out.contains(chatter) && !err.contains(chatter), out + err);
    QVERIFY(out.contains("[fixture] records folder: " + logs.path().toUtf8()));
    QVERIFY(out.contains("| Test Set Summary: "));
    // The script prints the run's CSV record; its verdict cell sits between commas.
    QVERIFY(out.contains("LogEntry7,USB 3 Interface Board,57,"));
    QVERIFY(out.contains("," + verdict.toUtf8() + ","));
}

// `./fixture run --help` describes the command and names every scenario.
void tst_E2E::oneCommandHelp()
{
    QProcess script;
    script.start(qEnvironmentVariable("FIXTURE_SOURCE_DIR") + "/fixture", {"run", "--help"});
    QVERIFY(script.waitForFinished(30000));
    const QByteArray out = script.readAllStandardOutput();
    QCOMPARE(script.exitCode(), 0);
    // The usage line comes first.
    QVERIFY2(out.startsWith("./fixture run [--gui]"), out);
    for (const char* text : {"--scenario NAME|FILE", "--operator FILE", "--logs DIR"})
        QVERIFY2(out.contains(text), text);
    // Each scenario on one line, with what it does from its file's comment.
    for (const char* name : {"healthy", "faults/long-script", "finish-fail", "stops-answering"}) {
        // A scenario line is two blanks, the name, one or more blanks, then a description captured
        // up to the end of the line.
        const QRegularExpression named(QString("\n  %1 +(\\S[^\n]*)\n").arg(QRegularExpression::escape(name)));
        const QRegularExpressionMatch match = named.match(out);
        QVERIFY2(match.hasMatch(), name);
        // The first 20 characters of the description must start the scenario file's first line
        // after "# ".
        QVERIFY2(shippedScenario(name).startsWith("# " + match.captured(1).left(20)), name);
    }
    // The trailing blank keeps other names that start with "healthy" from being counted.
    QCOMPARE(QString(out).count("\n  healthy "), 1);
    // Asking for help must not start a build.
    QVERIFY(!out.contains("[fixture] building"));
}

void tst_E2E::oneCommandOwnSummary_data()
{
    QTest::addColumn<QString>("earlierWorkOrder");
    QTest::newRow("after a run on the same work order") << "01-02-3";
    // Its summary file sorts after this run's.
    QTest::newRow("after a run on another work order") << "05-06-7";
}

// `./fixture run --logs DIR` into a folder that holds an earlier run prints
// this run's own summary line, and only that.
void tst_E2E::oneCommandOwnSummary()
{
    QFETCH(QString, earlierWorkOrder);
    const QString source = qEnvironmentVariable("FIXTURE_SOURCE_DIR");
    QTemporaryDir tmp;
    const QString logs = tmp.path() + "/records";
    QFile earlierOperator(tmp.path() + "/earlier.op");
    QVERIFY(earlierOperator.open(QIODevice::WriteOnly));
    QString op = FixtureRun::healthyOperator();
    // Rewrites both places where the healthy operator script names the work order.
    op.replace("01-02-3", earlierWorkOrder).replace("work-order 1-2-3", "work-order " + earlierWorkOrder);
    earlierOperator.write(op.toUtf8());
    earlierOperator.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("XDG_RUNTIME_DIR");
    const QString build = qEnvironmentVariable("FIXTURE_BIN_DIR") + "/..";
    QByteArray out;
    // Two runs into one logs folder: first the earlier run with its rewritten operator script,
    // then the run under test with the default one; out keeps only the second run's output.
    for (const QStringList& extra : {QStringList{"--operator", earlierOperator.fileName()}, QStringList()}) {
        QProcess script;
        script.setProcessEnvironment(env);
        script.start(source + "/sim/run-fixture.sh", QStringList{build, "--logs", logs} + extra);
        QVERIFY(script.waitForFinished(180000));
        out = script.readAllStandardOutput();
        QVERIFY2(script.exitCode() == 0, out + script.readAllStandardError());
    }
    // Gathers the CSV records the second run printed, seen as lines starting with the fixed first
    // cell.
    const QList<QByteArray> records = [&out] {
        QList<QByteArray> found;
        for (const QByteArray& line : out.split('\n'))
            if (line.startsWith("LogEntry7,"))
                found << line;
        return found;
    }();
    QCOMPARE(records.size(), 1);
    // The one record printed is this run's: a pass on work order 01-02-3.
    QVERIFY2(records[0].contains(",True,") && records[0].contains(",01-02-3,"), records[0]);
    // The summary record lies under a folder made from the work order's first two fields and then
    // one named after the whole work order.
    QVERIFY2(out.contains("[fixture] summary record: " + logs.toUtf8() + "/01-02/WO 01-02-3/WO 01-02-3 "), out);
}

void tst_E2E::oneCommandChecksBeforeBuild_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown scenario") << QStringList{"--scenario", "nosuch"}
                                      << "no scenario file or name 'nosuch'; the scenarios are:";
    QTest::newRow("missing operator script") << QStringList{"--operator", "/nonexistent/op.op"}
                                             << "no operator script '/nonexistent/op.op'";
    QTest::newRow("unknown option") << QStringList{"--scenarios", "healthy"} << "unknown option '--scenarios'";
    // An option with no value gets the usage text instead of a named complaint.
    QTest::newRow("option without its value") << QStringList{"--logs"} << "./fixture run [--gui]";
}

// `./fixture run` with a wrong option says so before it sets anything up or
// builds: the build folder it was given is never made.
void tst_E2E::oneCommandChecksBeforeBuild()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QTemporaryDir tmp;
    // Never made here; the exists check at the end shows nothing made it either.
    const QString build = tmp.path() + "/build";
    QProcess script;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("FIXTURE_BUILD_DIR", build);
    script.setProcessEnvironment(env);
    script.start(qEnvironmentVariable("FIXTURE_SOURCE_DIR") + "/fixture", QStringList{"run"} + arguments);
    const bool finished = script.waitForFinished(30000);
    // A script stuck in set-up would otherwise outlive the test.
    if (!finished)
        script.kill();
    QVERIFY2(finished, "still running: it went on to set up and build");
    const QByteArray said = script.readAllStandardError() + script.readAllStandardOutput();
    QCOMPARE(script.exitCode(), 2);
    QVERIFY2(said.contains(message.toUtf8()), said);
    // "[fixture] " lines appear only once set-up has begun.
    QVERIFY2(!said.contains("[fixture] "), said);
    QVERIFY(!QFileInfo::exists(build));
}

void tst_E2E::oneCommandCannotStart_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("operatorText");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown scenario") << QStringList{"--scenario", "no-such"} << QString()
                                      << "no scenario file or name 'no-such'; the scenarios are:";
    QTest::newRow("unknown scenario in a subfolder") << QStringList{"--scenario", "faults/no-such"} << QString()
                                                     << "  faults/long-script";
    QTest::newRow("missing operator script") << QStringList{"--operator", "/nonexistent/op.op"} << QString()
                                             << "no operator script '/nonexistent/op.op'";
    // The panel refuses to start: no main board scanned.
    QTest::newRow("run refused by the panel")
        << QStringList() << "timeout 60\nlog-path\nport\nrun\non \"Can't find last used serial port\" ok\n"
                            "on \"Main board serial number cannot be 0\" ok\n"
        << "operator: run 1 did not start";
}

// A run that cannot start says why and leaves no folder behind.
void tst_E2E::oneCommandCannotStart()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, operatorText);
    QFETCH(QString, message);
    QTemporaryDir tmp;
    const QString runs = tmp.path() + "/runs";
    // An empty folder given to the child as TMPDIR; anything it leaves there shows up in the check
    // at the end.
    QVERIFY(QDir().mkpath(runs));
    if (!operatorText.isEmpty()) {
        QFile file(tmp.path() + "/operator.op");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(operatorText.toUtf8());
        arguments << "--operator" << file.fileName();
    }
    QProcess script;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", runs);
    // Qt keeps its own runtime folder in TMPDIR when the session has none.
    const QString runtime = tmp.path() + "/runtime";
    QVERIFY(QDir().mkpath(runtime));
    // Owner-only permissions, as Qt requires of a runtime folder before it will use it.
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    env.insert("XDG_RUNTIME_DIR", runtime);
    script.setProcessEnvironment(env);
    script.start(qEnvironmentVariable("FIXTURE_SOURCE_DIR") + "/sim/run-fixture.sh",
                 QStringList{qEnvironmentVariable("FIXTURE_BIN_DIR") + "/.."} + arguments);
    QVERIFY(script.waitForFinished(120000));
    const QByteArray said = script.readAllStandardError() + script.readAllStandardOutput();
    QCOMPARE(script.exitCode(), 2);
    QVERIFY2(said.contains(message.toUtf8()), said);
    // Nothing was left in TMPDIR.
    QCOMPARE(QDir(runs).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// fixture-report on the results database the healthy, failing and cancelled
// runs above stored into (no runs of its own): one board, tested again and
// again, its first and last run deciding the yields, every failure counted.
void tst_E2E::reportOfTheRuns()
{
    // With only this slot selected, the shared database is empty and there is nothing to compare.
    if (stored.isEmpty())
        QSKIP("reads the records of the runs before it; none of them ran");
    QProcess report;
    // The runs of a test are simulated ones; the report counts production
    // runs only unless told otherwise.
    report.start(qEnvironmentVariable("FIXTURE_BIN_DIR") + "/fixture-report",
                 {results.filePath(cResultsFile), "--mode", "all"});
    QVERIFY(report.waitForFinished(cReportMs));
    QCOMPARE(report.exitCode(), 0);
    const QString out = QString::fromUtf8(report.readAllStandardOutput());
    const int runs = stored.size();
    QVERIFY2(out.contains(QString("\nRuns: %1\n").arg(runs)), qPrintable(out));

    // Only the first and the last run decide the yields: with a full run of the slots above, the
    // healthy run is first and passes, and the last cancel fails, giving 100.0% and 0.0%.
    const QString firstPass = stored.first().passed ? "100.0%" : "0.0%";
    const QString finalPass = stored.last().passed ? "100.0%" : "0.0%";
    const QString count = QString::number(runs);
    // Every run after the first is a retest of the same board; six stored runs give 5.
    const QString retests = QString::number(runs - 1);
    // One work order and one part number, each with 1 board; the expected row for six runs is
    // {"01-02-3", "6", "1", "100.0%", "0.0%", "5"}.
    QCOMPARE(tableRows(out, "Yield per work order"),
             (QList<QStringList>{{"01-02-3", count, "1", firstPass, finalPass, retests}}));
    QCOMPARE(tableRows(out, "Yield per part number"),
             (QList<QStringList>{{"80-004410", count, "1", firstPass, finalPass, retests}}));

    // QMap keeps the codes in key order, so "ERR0-2" comes before "ERR250-2" because '0' sorts
    // before '2'.
    QMap<QString, int> codes;
    int passes = 0;
    for (const tsStoredRun& run : qAsConst(stored)) {
        passes += run.passed ? 1 : 0;
        if (!run.code.isEmpty())
            ++codes[run.code];
    }
    QList<QStringList> pareto;
    // Only the code and its count are compared, since later cells depend on the totals.
    for (const QStringList& row : tableRows(out, "Failure codes (Pareto)"))
        pareto << row.mid(0, 2);
    QList<QStringList> expected;
    for (auto it = codes.cbegin(); it != codes.cend(); ++it)
        expected << QStringList{it.key(), QString::number(it.value())};
    // A stable sort by falling count keeps tied codes in key order, which is the order the report
    // is expected to use for ties.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const QStringList& a, const QStringList& b) { return a[1].toInt() > b[1].toInt(); });
    QCOMPARE(pareto, expected);
    if (!expected.isEmpty())
        QCOMPARE(tableRows(out, "Failure codes (Pareto)").last().value(3), QString("100.0%"));

    // The retest table is only checked once the board has been run more than once.
    if (runs > 1) {
        const QList<QStringList> retested = tableRows(out, "Retests per board");
        QCOMPARE(retested.size(), 1);
        // One row for main board 57: its part number, serial, run count, number of passes and last
        // verdict; six runs with one pass give {"80-004410", "57", "6", "1", "failed"}.
        QCOMPARE(retested.first().mid(0, 5), (QStringList{"80-004410", "57", count, QString::number(passes),
                                                          stored.last().passed ? "passed" : "failed"}));
    }
}

// Builds a main() for the test class without a GUI application; the moc include that follows is
// needed because Q_OBJECT is declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_E2E)
#include "tst_e2e.moc"
