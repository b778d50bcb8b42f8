// The fault matrix end to end: the real viewer with the plug-in module, the
// simulated board and a scripted operator. A console that vanishes, boards
// that talk oddly, and a viewer killed in the middle of the board's script,
// judged by what is left on disk.
#include "fixturerun.h"
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

namespace {
// Name filters for the files a run leaves in its logs folder. Each * stands for the part of the
// name that changes from run to run. firstFile also searches subfolders with these filters.
const QString cStatusLog = "Connection-*.log";
const QString cConsoleLog = "Console-*.log";
const QString cSummaryLog = "WO *.log";
// The status log line that shows the board's script is running. The leading "* " and the trailing
// newline are both part of the match, so a line that is only partly written does not count yet.
const QString cTaggedLine = "* TESTFIXTURE:Supply rails within limits\n";
// Ten seconds, used in three places: for a process to start, for the simulator's first output, and
// for each process to finish after kill or terminate.
constexpr int cStartMs = 10000;
// A test's runs are simulated ones.
const QString cRunModeKey = "TestFixture/runMode";
const QString cSimulationMode = "simulation";
// Time allowed for the viewer to get through boot and the earlier sections until the tagged line
// reaches the status log.
constexpr int cScriptReachedMs = 120000;

// Returns the first match in the iterator's order, or an empty string when nothing matches. If
// several files match, the order is the file system's, so no particular one is chosen.
QString firstFile(const QString& folder, const QString& pattern)
{
    QDirIterator it(folder, {pattern}, QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

// Returns an empty string when the file cannot be opened. This includes the empty name that
// firstFile gives when no log exists yet, so a poll that calls this simply keeps waiting.
QString readAll(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString summaryOf(const QString& status)
{
    // The marker is 20 characters long, so mid(at + 20) starts just after it. The rest of that
    // line is the summary: "| Test Set Summary: Failed\n…" gives "Failed". Without the marker the
    // result is empty.
    const int at = status.indexOf("| Test Set Summary: ");
    return at < 0 ? QString() : status.mid(at + 20).section('\n', 0, 0);
}

void report(const QString& fault, const QString& outcome, const QString& records)
{
    // Prints one tab-separated FAULT-MATRIX line for each case. Flushing at once keeps the line in
    // order with QTest's own output.
    std::printf("FAULT-MATRIX\t%s\t%s\t%s\n", qPrintable(fault), qPrintable(outcome), qPrintable(records));
    std::fflush(stdout);
}

QString presentRecords(const FixtureRun& run)
{
    QStringList present;
    if (!run.files(cStatusLog).isEmpty())
        present << "status log";
    if (!run.files(cConsoleLog).isEmpty())
        present << "console log";
    // The CSV counts as present only when the run left exactly one record row.
    if (run.records().size() == 1)
        present << "CSV record";
    return present.join(", ");
}
} // namespace

class tst_FaultMatrixE2E : public QObject
{
    Q_OBJECT
private slots:
    void boardScenarios_data();
    void boardScenarios();
    void viewerKilledDuringScript();
};

// Each row gives the scenario name passed to run.start, the expected summary word, the viewer's
// exit code, and the error codes expected in CSV column 7. Only the vanishing port is expected to
// fail, with exit code 1 and one code. Garbage and CRLF input must both still succeed with no
// codes.
void tst_FaultMatrixE2E::boardScenarios_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("codes");
    QTest::newRow("serial port vanishes mid-run (simulator closes its side)") << "vanish" << "Failed" << 1
                                                                             << "ERR0-7";
    QTest::newRow("board spews garbage (simulated board)") << "garbage" << "Succeeded" << 0 << "";
    QTest::newRow("board answers with CRLF (simulated board)") << "crlf" << "Succeeded" << 0 << "";
}

void tst_FaultMatrixE2E::boardScenarios()
{
    QFETCH(QString, scenario);
    QFETCH(QString, summary);
    QFETCH(int, exitCode);
    QFETCH(QString, codes);
    FixtureRun run;
    QVERIFY(run.start(scenario, FixtureRun::healthyOperator()));
    // The output and errors are printed only when the exit code differs, to show why.
    QVERIFY2(run.exitCode == exitCode, run.output + run.errors);

    const QString status = run.text(cStatusLog);
    QCOMPARE(summaryOf(status), summary);
    QVERIFY(status.startsWith("Beginning USB 3 Interface Board test ("));
    QVERIFY(!run.text(cConsoleLog).isEmpty());
    const QList<QStringList> records = run.records();
    QCOMPARE(records.size(), 1);
    // Column 6 is "True" only for "Succeeded". Any other summary expects "False".
    QCOMPARE(records[0].value(6), QString(summary == "Succeeded" ? "True" : "False"));
    // A lost console is one failure, with its own code.
    QCOMPARE(records[0].value(7).trimmed(), codes);
    // For the vanish row this reports the outcome "Idle, Failed (ERR0-7)". For the succeeding rows
    // it reports just "Idle, Succeeded".
    report(QTest::currentDataTag(), "Idle, " + summary + (codes.isEmpty() ? QString() : " (" + codes + ")"),
           presentRecords(run));
}

// SIGKILL while the board's script runs: the status log up to that moment,
// the console output so far and the advanced wear counts are on disk.
void tst_FaultMatrixE2E::viewerKilledDuringScript()
{
    const QString bin = qEnvironmentVariable("FIXTURE_BIN_DIR");
    const QString source = qEnvironmentVariable("FIXTURE_SOURCE_DIR");
    QTemporaryDir dir;
    const QString logs = dir.filePath("logs");
    const QString settings = dir.filePath("settings.ini");
    QVERIFY(QDir().mkpath(logs));
    // The temporary QSettings object writes its value when it is destroyed at the end of this
    // statement. So the run mode is on disk before the viewer reads the same file through
    // FIXTURE_SETTINGS_FILE.
    QSettings(settings, QSettings::IniFormat).setValue(cRunModeKey, cSimulationMode);
    QFile op(dir.filePath("operator.op"));
    QVERIFY(op.open(QIODevice::WriteOnly));
    op.write(FixtureRun::healthyOperator().toUtf8());
    // Closing the file flushes the operator script before the viewer is given its name.
    op.close();

    QProcess board;
    board.start(bin + "/fixture-board-sim",
                {"--scenario", source + "/sim/scenarios/faults/long-script.scn", "--quiet"});
    // The simulator must print its first line within the limit. That line is taken as the port the
    // viewer connects to.
    QVERIFY(board.waitForStarted(cStartMs) && board.waitForReadyRead(cStartMs));
    const QString port = QString::fromLocal8Bit(board.readLine()).trimmed();

    QProcess viewer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("FIXTURE_SETTINGS_FILE", settings);
    // The offscreen platform lets the viewer run without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    viewer.setProcessEnvironment(env);
    viewer.start(bin + "/standin-viewer", {"--plugins", qEnvironmentVariable("FIXTURE_PLUGIN_DIR"), "--port", port,
                                           "--logs", logs, "--operator", op.fileName()});
    QVERIFY(viewer.waitForStarted(cStartMs));
    // On disk, not on screen: the status log file shows the script running.
    const bool reached = QTest::qWaitFor(
        [&] { return readAll(firstFile(logs, cStatusLog)).contains(cTaggedLine); }, cScriptReachedMs);
    // The processes are stopped before `reached` is checked. QVERIFY2 returns from the test on
    // failure, so both processes end even when the line never came. On Unix, kill() sends SIGKILL,
    // so the viewer cannot finish its log.
    viewer.kill();
    viewer.waitForFinished(cStartMs);
    board.terminate();
    board.waitForFinished(cStartMs);
    QVERIFY2(reached, viewer.readAllStandardError());
    // CrashExit confirms that the kill, not a normal end, stopped the viewer.
    QCOMPARE(viewer.exitStatus(), QProcess::CrashExit);

    const QString status = readAll(firstFile(logs, cStatusLog));
    QVERIFY2(status.startsWith("Beginning USB 3 Interface Board test ("), qPrintable(status));
    QVERIFY(status.contains("Serial number: 57\n"));
    for (const char* section : {"Power Override Test", "HDMI Output", "Boot-up and Login", "ARM Test Script"})
        QVERIFY2(status.contains(QString("| ") + section + "\n"), section);
    QVERIFY(status.contains("* Listening for tag 'TESTFIXTURE' with 45 second timeout\n"));
    // No summary line, because the run was cut off before it ended.
    QVERIFY(!status.contains("Test Set Summary"));

    const QString console = readAll(firstFile(logs, cConsoleLog));
    QVERIFY(console.contains("usb3board login: "));
    QVERIFY(console.contains("Test script version: 12"));
    QVERIFY(console.contains("TESTFIXTURE:Supply rails within limits"));

    // The counts of this run were stored as they were made.
    QSettings store(settings, QSettings::IniFormat);
    const QVariantMap insertions = store.value("TestFixture/insertions").toMap();
    // Each of the two stored counts is 1, matching the single run made here.
    QCOMPARE(insertions.value("1001").toInt(), 1);
    QCOMPARE(insertions.value("2002").toInt(), 1);
    // No file matches the summary log's pattern anywhere under the logs folder.
    QVERIFY(firstFile(logs, cSummaryLog).isEmpty());
    report("viewer killed (SIGKILL) during the board's script", "killed mid-run, no summary",
           "status log and console log up to the kill, wear counts stored; no CSV record (the run never ended)");
}

QTEST_GUILESS_MAIN(tst_FaultMatrixE2E)
#include "tst_faultmatrix_e2e.moc"
