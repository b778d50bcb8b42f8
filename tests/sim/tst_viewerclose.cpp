// The viewer closed in the middle of a run: the real viewer, the real plug-in
// module and the simulated board, the viewer left by its scripted operator
// while the run waits (for a camera nobody opens, for a board that does not
// boot). The viewer must end soon, and the run must be on record with its
// own code once, read back from the files and the database it left.
#include "storedrows.h"
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {
constexpr int cStartMs = 10000;
// Until the run reaches the moment at which the viewer is left.
constexpr int cReachMs = 180000;
// From the moment the viewer is left to its end: generous, far beyond the
// few seconds it takes, far below the uncapped shutdown waits.
constexpr int cLeaveBoundMs = 30000;
const QString cLeaving = "operator: leaving the viewer: ";
const QString cCode = "ERR0-9";
const QString cFailure = "ERR0-9 The viewer was closed during the test";
const QString cStatusLog = "Connection-*.log";
const QString cConsoleLog = "Console-*.log";
const QString cSummary = "WO *.log";
const QString cResultsFile = "results.sqlite";
// A test's runs are simulated ones.
const QString cRunModeKey = "TestFixture/runMode";
const QString cSimulationMode = "simulation";
// The shipped answers come after the case's own (the first rule wins).
const QString cCameraNeverOpened = "on \"Please connect to\" ok\n";
const QString cAtCameraWait = "Please connect to USB 3 Interface Board Test Fixture. (File->Open Device) [Ok]";
const QString cAtBootWait = "for Linux to boot.";
const QString cHalted = "reboot: System halted";
const QString cPowerOffPrompt = "Flip the main power switch to the off position";

QString shippedOperator()
{
    QFile file(qEnvironmentVariable("FIXTURE_SOURCE_DIR") + "/sim/operator/healthy.op");
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The board, the viewer and its operator; the viewer is left by the
// operator's trigger, and its end is timed from that moment.
struct tsLeftViewer
{
    QTemporaryDir dir;
    QProcess board;
    QProcess viewer;
    QByteArray output;
    QByteArray errors;
    bool left = false;
    bool ended = false;
    int exitCode = -1;

    ~tsLeftViewer()
    {
        if (viewer.state() != QProcess::NotRunning) {
            viewer.kill();
            viewer.waitForFinished(cStartMs);
        }
        board.terminate();
        board.waitForFinished(cStartMs);
    }

    QString logs() const { return dir.path() + "/logs"; }

    // The station the viewer runs on: its settings store and its data.
    QProcessEnvironment station() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("FIXTURE_SETTINGS_FILE", dir.filePath("settings.ini"));
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        return env;
    }

    bool start(const QString& scenario, const QString& operatorText)
    {
        const QString bin = qEnvironmentVariable("FIXTURE_BIN_DIR");
        QFile op(dir.filePath("operator.op"));
        if (!op.open(QIODevice::WriteOnly) || op.write(operatorText.toUtf8()) < 0)
            return false;
        op.close();
        board.start(bin + "/fixture-board-sim", {"--scenario", scenario, "--quiet"});
        if (!board.waitForStarted(cStartMs) || !board.waitForReadyRead(cStartMs))
            return false;
        const QString port = QString::fromLocal8Bit(board.readLine()).trimmed();
        QSettings(dir.filePath("settings.ini"), QSettings::IniFormat).setValue(cRunModeKey, cSimulationMode);
        viewer.setProcessEnvironment(station());
        QDir().mkpath(logs());
        viewer.start(bin + "/standin-viewer", {"--plugins", qEnvironmentVariable("FIXTURE_PLUGIN_DIR"), "--port",
                                               port, "--logs", logs(), "--operator", op.fileName()});
        return viewer.waitForStarted(cStartMs);
    }

    // Waits for the operator to leave the viewer, then for the viewer's end.
    void awaitEnd()
    {
        QElapsedTimer clock;
        clock.start();
        while (!output.contains(cLeaving.toUtf8()) && viewer.state() != QProcess::NotRunning
               && clock.elapsed() < cReachMs) {
            viewer.waitForReadyRead(100);
            output += viewer.readAllStandardOutput();
        }
        left = output.contains(cLeaving.toUtf8());
        if (!left)
            return;
        ended = viewer.waitForFinished(cLeaveBoundMs);
        output += viewer.readAllStandardOutput();
        errors = viewer.readAllStandardError();
        if (ended && viewer.exitStatus() == QProcess::NormalExit)
            exitCode = viewer.exitCode();
    }

    QString file(const QString& pattern) const
    {
        QDirIterator it(logs(), {pattern}, QDir::Files, QDirIterator::Subdirectories);
        return it.hasNext() ? it.next() : QString();
    }

    QString text(const QString& pattern) const
    {
        QFile file(this->file(pattern));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};
} // namespace

class tst_ViewerClose : public QObject
{
    Q_OBJECT
private slots:
    void leftMidRun_data();
    void leftMidRun();
    void killedOnAFreshStationRecordedAtNextStart();
};

void tst_ViewerClose::leftMidRun_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("answers");
    QTest::addColumn<QString>("moment");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("booted");

    // The camera wait: the board is up, so it is powered off first.
    for (const QString how : {"close-window", "exit", "quit"}) {
        QTest::addRow("camera wait, %s", qPrintable(how))
            << "healthy" << cCameraNeverOpened << cAtCameraWait << how << true;
    }
    // A board that halts no more: the shutdown's waits are capped.
    QTest::newRow("camera wait, board never halts, exit")
        << "never-halts" << cCameraNeverOpened << cAtCameraWait << "exit" << true;
    // The boot wait: the board is not up; nothing to power off.
    QTest::newRow("boot wait, close-window") << "never-boots" << QString() << cAtBootWait << "close-window" << false;
    QTest::newRow("boot wait, quit") << "never-boots" << QString() << cAtBootWait << "quit" << false;
}

void tst_ViewerClose::leftMidRun()
{
    QFETCH(QString, scenario);
    QFETCH(QString, answers);
    QFETCH(QString, moment);
    QFETCH(QString, how);
    QFETCH(bool, booted);

    tsLeftViewer run;
    const QString trigger = QString("when status \"%1\" %2\n").arg(moment, how);
    QVERIFY(run.start(scenario, trigger + answers + shippedOperator()));
    run.awaitEnd();
    QVERIFY2(run.left, "the run never reached the moment: " + run.output + run.errors);
    QVERIFY2(run.ended, "the viewer did not end after it was left: " + run.output);
    // The host's own code (0), or the scripted operator's for a failed run.
    QVERIFY2(run.exitCode == 0 || run.exitCode == 1, run.output + run.errors);
    // Nobody answers a prompt once the viewer is going.
    QVERIFY2(!run.output.contains(cPowerOffPrompt.toUtf8()), run.output);

    const QString status = run.text(cStatusLog);
    QVERIFY2(status.contains("| Test Set Summary: Failed\n"), qPrintable(status));
    QCOMPARE(status.count(cFailure), 1);
    QVERIFY2(status.contains("Failures Detected:\n    " + cFailure + "\n"), qPrintable(status));
    QVERIFY(!run.file(cConsoleLog).isEmpty());
    // The board saw the power-off when it was up, and only then.
    QCOMPARE(status.contains("| Shut down due to failure or cancellation\n"), booted);
    if (booted && scenario == "healthy")
        QVERIFY2(run.text(cConsoleLog).contains(cHalted), qPrintable(run.text(cConsoleLog)));

    const QStringList records = run.text(cSummary).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(records.size(), 1);
    const QStringList columns = records[0].split(',');
    QCOMPARE(columns.value(6), QString("False"));
    QCOMPARE(columns.value(7).count(cCode), 1);

    const QString database = run.logs() + "/" + cResultsFile;
    const QList<QStringList> runs = storedRows(database, "SELECT passed, failure_codes FROM runs");
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs[0].value(0), QString("0"));
    QCOMPARE(runs[0].value(1).count(cCode), 1);
    const QList<QStringList> failures = storedRows(database, "SELECT code FROM failures WHERE code = 'ERR0-9'");
    QCOMPARE(failures.size(), 1);
}

// A new station's first run, its viewer killed mid-run (a crash, a power
// cut): the log path typed for it was never saved. The next start, with no
// log path at all, still finds the run's journal and completes its records:
// the summary line and the database row, the status log closed.
void tst_ViewerClose::killedOnAFreshStationRecordedAtNextStart()
{
    tsLeftViewer run;
    const QString trigger = QString("when status \"%1\" killed\n").arg(cAtCameraWait);
    QVERIFY(run.start("healthy", trigger + cCameraNeverOpened + shippedOperator()));
    QVERIFY(run.viewer.waitForFinished(cReachMs));
    const QByteArray output = run.viewer.readAllStandardOutput();
    QVERIFY2(output.contains("operator: killing the viewer"), output);
    QCOMPARE(run.viewer.exitStatus(), QProcess::CrashExit);
    {
        const QSettings saved(run.dir.filePath("settings.ini"), QSettings::IniFormat);
        QVERIFY2(!saved.contains("TestFixture/LogDir"), "the station is not fresh");
    }
    QVERIFY(run.file(cSummary).isEmpty());

    QProcess next;
    next.setProcessEnvironment(run.station());
    next.start(qEnvironmentVariable("FIXTURE_BIN_DIR") + "/standin-viewer",
               {"--plugins", qEnvironmentVariable("FIXTURE_PLUGIN_DIR"), "--show-and-exit"});
    QVERIFY(next.waitForFinished(cReachMs));
    QCOMPARE(next.exitCode(), 0);

    const QStringList records = run.text(cSummary).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].split(',').value(6), QString("False"));
    QCOMPARE(records[0].split(',').value(7), QString("ERR0-10 "));
    const QList<QStringList> runs = storedRows(run.logs() + "/" + cResultsFile, "SELECT passed, failure_codes FROM runs");
    QCOMPARE(runs, QList<QStringList>{QStringList({"0", "ERR0-10"})});
    QCOMPARE(run.text(cStatusLog).count("ERR0-10 The run was interrupted"), 1);
}

QTEST_GUILESS_MAIN(tst_ViewerClose)
#include "tst_viewerclose.moc"
