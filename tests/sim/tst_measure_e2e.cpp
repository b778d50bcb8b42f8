// Whole runs whose board reports measurements: the real viewer, plug-in
// module and simulated board with the scripted operator, the example limits
// file as the station's. What the run leaves is read by processes other
// than the viewer: the station's results file, the line's PostgreSQL server
// its station forwarded the run to, and the run's JSON export.
#include "fixturerun.h"
#include "common/testenv.h"
#include "records/pgserver.h"
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString cStatusLog = "Connection-*.log";
const QString cExport = "Run-*.json";
const char* const cLimitsFileKey = "TestFixture/limitsFile";
const char* const cResultsServerKey = "TestFixture/resultsServer";
const QString cSimulation = "simulation";
constexpr int cRunMs = 240000;
constexpr int cArrivalMs = 60000;
constexpr int cStartMs = 10000;
constexpr int cCodesColumn = 7;
constexpr int cVerdictColumn = 6;
// The measurements a run stored, one line each, in the order the board
// sent them: position, name, value, unit, low, high, outcome, source.
const char* const cMeasurementRows =
    "SELECT position, name, value, unit, low, high, outcome, limits_source FROM measurements ORDER BY position";
// The same from the line's server, as one text.
const char* const cServerMeasurements =
    "SELECT string_agg(concat_ws(E'\\t', position, name, value, unit, coalesce(low::text, ''),"
    " coalesce(high::text, ''), outcome, limits_source), E'\\n' ORDER BY position) FROM measurements";
const char* const cOutcomes =
    "SELECT group_concat(outcome || ':' || limits_source, ' ') FROM (SELECT * FROM measurements ORDER BY position)";

QString exampleLimitsFile()
{
    return qEnvironmentVariable("FIXTURE_SOURCE_DIR") + "/docs/limits-example.csv";
}

QString sha256Of(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly)
        ? QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex())
        : QString();
}

QJsonObject exportOf(const FixtureRun& run)
{
    QFile file(run.files(cExport).value(0));
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}
} // namespace

class tst_MeasureE2E : public QObject
{
    Q_OBJECT
private slots:
    void outcomes_data();
    void outcomes();
    void stationLimitsWinEverywhere();
    void oneCommandRunShowsRails();

private:
    // Waits until the line's server has `runs` runs. The station sends a
    // run at its end; one the viewer's exit cut short waits in the
    // station's file for the next start, so the station is started again,
    // idle, until the run has arrived.
    bool awaitOnServer(const FixtureRun& run, const QString& database, int runs);

    PgServer server;
};

void tst_MeasureE2E::outcomes_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<bool>("stationLimits");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("codes");
    QTest::addColumn<QString>("outcomes");
    const QString allStation = "pass:station pass:station pass:station pass:station pass:station";
    QTest::newRow("rails within the limits") << "rails" << true << 0 << "" << allStation;
    // A guard that fails runs, against good runs that come close to it.
    QTest::newRow("rails on their bounds") << "rails-near-limits" << true << 0 << "" << allStation;
    QTest::newRow("two outside, script's SUCCESS") << "rails-out-of-limits" << true << 1 << "ERR0-12 ERR0-12 "
                                                   << "pass:station fail:station pass:station pass:station fail:station";
    // An unreadable reading fails the run and is no row.
    QTest::newRow("a reading no number") << "rails-unreadable" << true << 1 << "ERR0-13 "
                                         << "pass:station pass:station pass:station pass:station";
    // No limits file: the script's own limits judge, and a measurement
    // without any is no failure.
    QTest::newRow("rails, no limits file") << "rails" << false << 0 << ""
                                           << "pass:script pass:script pass:script none: none:";
    QTest::newRow("script's limits alone") << "rails-station-limits" << false << 1 << "ERR0-12 ERR0-13 "
                                           << "fail:script pass:script pass:script pass:script none:";
}

// Each board's measurements judged against the station's limits (or the
// script's), in the summary record's codes and in the stored outcomes.
void tst_MeasureE2E::outcomes()
{
    QFETCH(QString, scenario);
    QFETCH(bool, stationLimits);
    QFETCH(int, exitCode);
    QFETCH(QString, codes);
    QFETCH(QString, outcomes);
    FixtureRun run;
    if (stationLimits)
        run.settings.insert(cLimitsFileKey, exampleLimitsFile());
    QVERIFY(run.start(scenario, FixtureRun::healthyOperator(), QProcessEnvironment(), cRunMs));
    QVERIFY2(run.exitCode == exitCode, run.output + run.errors);
    const QList<QStringList> records = run.records();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0][cVerdictColumn], QString(exitCode == 0 ? "True" : "False"));
    QCOMPARE(records[0][cCodesColumn], codes);
    const QString results = run.logs() + "/results.sqlite";
    QCOMPARE(TestEnv::queriedElsewhere(results, cOutcomes), QStringList{outcomes});
    QCOMPARE(TestEnv::queriedElsewhere(results, "SELECT run_mode, limits_file_sha256 FROM runs"),
             QStringList{cSimulation + "\t" + (stationLimits ? sha256Of(exampleLimitsFile()) : QString())});
}

bool tst_MeasureE2E::awaitOnServer(const FixtureRun& run, const QString& database, int runs)
{
    const auto arrived = [&] { return server.value(database, "SELECT COUNT(*) FROM runs").toInt() == runs; };
    if (arrived())
        return true;
    QFile op(run.logs() + "/../idle.op");
    if (!op.open(QIODevice::WriteOnly))
        return false;
    // The station stands ready for the next board, which never comes.
    op.write("timeout 120\non \"Can't find last used serial port\" ok\nawait serialNumSpinBox 999999\n");
    op.close();
    QProcess viewer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("FIXTURE_SETTINGS_FILE", run.settingsFile());
    env.insert("XDG_DATA_HOME", run.dataFolder());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    viewer.setProcessEnvironment(env);
    viewer.start(qEnvironmentVariable("FIXTURE_BIN_DIR") + "/standin-viewer",
                 {"--plugins", qEnvironmentVariable("FIXTURE_PLUGIN_DIR"), "--logs", run.logs(), "--operator",
                  QFileInfo(op).absoluteFilePath()});
    // Until the run is there, or the station has given up.
    const bool sent = viewer.waitForStarted(cStartMs)
        && QTest::qWaitFor([&] { return viewer.state() == QProcess::NotRunning || arrived(); }, cArrivalMs)
        && arrived();
    if (!sent)
        qWarning().noquote() << "the idle station said:" << viewer.readAll();
    viewer.kill();
    viewer.waitForFinished(cStartMs);
    return sent;
}

// A board whose script gives its own limits, with the station's limits
// file: the station's rows win both ways (a value outside the script's
// limits passes, one inside them fails), the device's own row over the
// "*" row; a value outside fails the run with ERR0-12, one that is no
// number with ERR0-13; a measurement without any limits is kept with none.
// The station's file, the line's server and the run's export all say so.
void tst_MeasureE2E::stationLimitsWinEverywhere()
{
    if (!server.available())
        QSKIP(qPrintable("no PostgreSQL server could be started: " + server.unavailableReason()));
    const QString database = "fixture_measure_e2e";
    QVERIFY(server.createDatabase(database));
    FixtureRun run;
    run.settings.insert(cLimitsFileKey, exampleLimitsFile());
    run.settings.insert(cResultsServerKey, server.setting(database));
    QVERIFY(run.start("rails-station-limits", FixtureRun::healthyOperator(), QProcessEnvironment(), cRunMs));
    QVERIFY2(run.exitCode == 1, run.output + run.errors);

    const QString outsideText = "Measurement outside its limits: VBUS = 5.2 V (limits 4.85 .. 5.15)";
    const QString unreadableText = "Measurement could not be read: TEMP_BOARD = '--'";
    const QString status = run.text(cStatusLog);
    for (const QString& line :
         {QString("VDD_3V3 = 3.41 V (limits 3.135 .. 3.465)"), QString("VBUS = 5.2 V (limits 4.85 .. 5.15)"),
          QString("I_CORE = 0.412 A (limits 0.15 .. 0.6)"), QString("VREF_1V2 = 1.198 V (limits 1.188 .. 1.212)"),
          QString("FAN = 4200 rpm (no limits)"), "ERR0-12 " + outsideText, "ERR0-13 " + unreadableText})
        QVERIFY2(status.contains(line), qPrintable(line + "\n" + status));
    // The script's limits were not the ones applied.
    QVERIFY2(!status.contains("(limits 3.2 .. 3.4)") && !status.contains("(limits 4.5 .. 5.5)"), qPrintable(status));
    const QList<QStringList> records = run.records();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].size(), 15);
    QCOMPARE(records[0][cVerdictColumn], QString("False"));
    QCOMPARE(records[0][cCodesColumn], QString("ERR0-12 ERR0-13 "));

    const QStringList expectedRows = {"1\tVDD_3V3\t3.41\tV\t3.135\t3.465\tpass\tstation",
                                      "2\tVBUS\t5.2\tV\t4.85\t5.15\tfail\tstation",
                                      "3\tI_CORE\t0.412\tA\t0.15\t0.6\tpass\tstation",
                                      "4\tVREF_1V2\t1.198\tV\t1.188\t1.212\tpass\tscript",
                                      "5\tFAN\t4200\trpm\t\t\tnone\t"};
    const QString limitsSha = sha256Of(exampleLimitsFile());
    QCOMPARE(limitsSha.size(), 64);
    const QString exportFile = run.files(cExport).value(0);
    QVERIFY2(QFileInfo(exportFile).fileName().startsWith("Run-57-"), qPrintable(run.logs()));
    QCOMPARE(QFileInfo(exportFile).absolutePath(), QFileInfo(run.files(cStatusLog).value(0)).absolutePath());

    // The station's results file.
    const QString results = run.logs() + "/results.sqlite";
    QCOMPARE(TestEnv::queriedElsewhere(results, cMeasurementRows), expectedRows);
    QCOMPARE(TestEnv::queriedElsewhere(results, "SELECT passed, failure_codes, run_mode, limits_file_sha256,"
                                                " export_file FROM runs"),
             QStringList{"0\tERR0-12 ERR0-13\t" + cSimulation + "\t" + limitsSha + "\t" + exportFile});
    QCOMPARE(TestEnv::queriedElsewhere(results, "SELECT code, text FROM failures ORDER BY position"),
             (QStringList{"ERR0-12\tERR0-12 " + outsideText, "ERR0-13\tERR0-13 " + unreadableText}));

    // The line's server, sent by the station itself.
    QVERIFY(awaitOnServer(run, database, 1));
    QCOMPARE(server.value(database, cServerMeasurements).toString(), expectedRows.join('\n'));
    QCOMPARE(server.value(database, "SELECT concat_ws(E'\\t', passed, failure_codes, run_mode, limits_file_sha256,"
                                    " export_file) FROM runs").toString(),
             "0\tERR0-12 ERR0-13\t" + cSimulation + "\t" + limitsSha + "\t" + exportFile);

    // The run's export: numbers as numbers, a bound that is not there as null.
    const QJsonObject json = exportOf(run);
    QCOMPARE(json.value("mode").toString(), cSimulation);
    QCOMPARE(json.value("passed").toBool(true), false);
    QCOMPARE(json.value("trace").toObject().value("limitsFileSha256").toString(), limitsSha);
    const QJsonArray measurements = json.value("measurements").toArray();
    QCOMPARE(measurements.size(), expectedRows.size());
    for (int i = 0; i < measurements.size(); ++i) {
        const QJsonObject m = measurements[i].toObject();
        const QStringList want = expectedRows[i].split('\t');
        QVERIFY2(m.value("position").isDouble() && m.value("value").isDouble(), qPrintable(want[1]));
        const auto bound = [](const QJsonValue& v) { return v.isNull() ? QString() : QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest); };
        QCOMPARE((QStringList{QString::number(m.value("position").toInt()), m.value("name").toString(),
                              QString::number(m.value("value").toDouble(), 'g', QLocale::FloatingPointShortest), m.value("unit").toString(),
                              bound(m.value("low")), bound(m.value("high")), m.value("outcome").toString(),
                              m.value("limitsSource").toString()}),
                 want);
        QVERIFY(m.value("low").isNull() || m.value("low").isDouble());
    }
    QCOMPARE(measurements[4].toObject().value("low").type(), QJsonValue::Null);
    QStringList failures;
    for (const QJsonValue& failure : json.value("failures").toArray())
        failures << failure.toObject().value("code").toString() + "\t" + failure.toObject().value("text").toString();
    QCOMPARE(failures, (QStringList{"ERR0-12\tERR0-12 " + outsideText, "ERR0-13\tERR0-13 " + unreadableText}));
}

// `./fixture run` (sim/run-fixture.sh) in a records folder whose station
// was set up as a production one: the run is a simulation run with the
// example limits file, the rest of the station's settings kept, and its
// status log shows the rails with the example file's limits.
void tst_MeasureE2E::oneCommandRunShowsRails()
{
    QTemporaryDir logs;
    const QString settings = logs.filePath(".sim/settings.ini");
    QVERIFY(QDir().mkpath(logs.filePath(".sim")));
    {
        QFile ini(settings);
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[TestFixture]\nrunMode=production\nstationName=Bench A\nlimitsFile=/nonexistent/limits.csv\n");
    }
    QProcess script;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("XDG_RUNTIME_DIR");
    script.setProcessEnvironment(env);
    script.start(qEnvironmentVariable("FIXTURE_SOURCE_DIR") + "/sim/run-fixture.sh",
                 {qEnvironmentVariable("FIXTURE_BIN_DIR") + "/..", "--logs", logs.path()});
    QVERIFY(script.waitForFinished(cRunMs));
    const QString out = QString::fromUtf8(script.readAllStandardOutput());
    QVERIFY2(script.exitCode() == 0, qPrintable(out + script.readAllStandardError()));
    // The example file's own row for the device, not the script's limits
    // nor the "*" row.
    for (const char* line : {"VDD_3V3 = 3.312 V (limits 3.135 .. 3.465)", "VBUS = 5.02 V (limits 4.85 .. 5.15)",
                             "I_CORE = 0.412 A (limits 0.15 .. 0.6)", "TEMP_BOARD = 41.5 °C (limits 0 .. 70)"})
        QVERIFY2(out.contains(QString::fromUtf8(line)), qPrintable(QString::fromUtf8(line) + "\n" + out));
    QCOMPARE(TestEnv::storedElsewhere(settings, "TestFixture/runMode"), cSimulation);
    QCOMPARE(TestEnv::storedElsewhere(settings, "TestFixture/limitsFile"),
             QFileInfo(exampleLimitsFile()).canonicalFilePath());
    QCOMPARE(TestEnv::storedElsewhere(settings, "TestFixture/stationName"), QString("Bench A"));
    QCOMPARE(TestEnv::queriedElsewhere(logs.filePath("results.sqlite"),
                                       "SELECT run_mode, limits_file_sha256, station_name FROM runs"),
             QStringList{cSimulation + "\t" + sha256Of(exampleLimitsFile()) + "\tBench A"});
}

QTEST_GUILESS_MAIN(tst_MeasureE2E)
#include "tst_measure_e2e.moc"
