// The run's JSON export: its document from a record, the exports of real
// runs (the panel's, against a pseudo-terminal board, and a run recorded by
// the start after a kill) checked against docs/run-export.schema.json by
// python3-jsonschema and read back by other processes; a run killed at every
// moment of its records' writes leaves its export whole or not there, and
// the start after it gives the run exactly one; a failed write of the export
// is told and costs nothing else.
#include "common/testenv.h"
#include "engine/engineharness.h"
#include "engine/healthyrunanswers.h"
#include "samplerecord.h"
#include "tcpluginmanager.h"
#include "tcrunexport.h"
#include "tcrunjournal.h"
#include "tcrunrecorder.h"
#include "tcsimcamera.h"
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

namespace {
constexpr int cProcessWaitMs = 60000;
const char* const cExportName = "/Run-57-2026-12-13-10-20-30.json";
// Checks the schema itself, then the document against it; prints why not.
const char* const cValidator = R"(
import json, sys
import jsonschema
with open(sys.argv[1]) as f:
    schema = json.load(f)
jsonschema.Draft7Validator.check_schema(schema)
with open(sys.argv[2]) as f:
    document = json.load(f)
errors = sorted(jsonschema.Draft7Validator(schema).iter_errors(document), key=lambda e: list(e.path))
for error in errors:
    print("/".join(str(p) for p in error.path) + ": " + error.message)
sys.exit(1 if errors else 0)
)";

QString helper()
{
    return qEnvironmentVariable("FIXTURE_CRASH_HELPER");
}

QString schemaFile()
{
    return qEnvironmentVariable("FIXTURE_SOURCE_DIR") + "/docs/run-export.schema.json";
}

QByteArray readElsewhere(const QString& file)
{
    QProcess cat;
    cat.start("cat", {file});
    cat.waitForFinished(cProcessWaitMs);
    return cat.readAllStandardOutput();
}

// Empty when the file is a document the schema accepts; else what is wrong.
QString schemaErrors(const QString& file)
{
    QProcess python;
    python.setProcessChannelMode(QProcess::MergedChannels);
    python.start("python3", {"-c", cValidator, schemaFile(), file});
    if (!python.waitForFinished(cProcessWaitMs))
        return "the validator did not end";
    const QString output = QString::fromUtf8(python.readAll());
    if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        return output.isEmpty() ? "the validator failed" : output;
    return QString();
}

// The document as another process reads it; empty when it is not one.
QJsonObject readExport(const QString& file)
{
    return QJsonDocument::fromJson(readElsewhere(file)).object();
}

// The run exports and their temporary files in `folder`.
QStringList exportsIn(const QString& folder)
{
    return QDir(folder).entryList({"Run-*"}, QDir::Files | QDir::Hidden, QDir::Name);
}

QDateTime timeOf(const QJsonValue& value)
{
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}
} // namespace

class tst_RunExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void documentHoldsTheRecord();
    void stepResultWords_data();
    void stepResultWords();
    void takenExportNameTakesACopyNumber();
    void panelRunsExportValid_data();
    void panelRunsExportValid();
    void killedAtEveryMomentLeavesOneWholeExport();
    void failedExportWriteToldNothingElseLost_data();
    void failedExportWriteToldNothingElseLost();

private:
    // The crash helper's run, with its extra arguments; its exit code, -1
    // when it did not end by itself.
    int runHelper(const QStringList& more, QString* output = nullptr, const QProcessEnvironment& environment = {});
    // A start after the run: the runs it recorded, -1 on failure.
    int startAfter();

    std::unique_ptr<TestEnv> env;
    QString logs;
    QString journals;
    QString database;
};

void tst_RunExport::initTestCase()
{
    QVERIFY2(QFile::exists(schemaFile()), qPrintable("no schema at " + schemaFile()));
    QProcess python;
    python.start("python3", {"-c", "import jsonschema"});
    QVERIFY2(python.waitForFinished(cProcessWaitMs) && python.exitCode() == 0,
             "python3 with jsonschema is needed (python3-jsonschema)");
}

void tst_RunExport::init()
{
    env = std::make_unique<TestEnv>();
    QVERIFY(env->isValid());
    logs = env->path("logs");
    journals = tcRunJournal::folderUnder(env->path("base"));
    database = env->path("base/results.sqlite");
    QVERIFY(QDir().mkpath(logs));
}

int tst_RunExport::runHelper(const QStringList& more, QString* output, const QProcessEnvironment& environment)
{
    QProcess run;
    if (!environment.isEmpty())
        run.setProcessEnvironment(environment);
    run.start(helper(), QStringList{"run", logs, journals, database} + more);
    if (!run.waitForFinished(cProcessWaitMs) || run.exitStatus() != QProcess::NormalExit)
        return -1;
    if (output)
        *output = QString::fromUtf8(run.readAllStandardOutput());
    return run.exitCode();
}

int tst_RunExport::startAfter()
{
    QProcess start;
    start.start(helper(), {"start", journals, database});
    if (!start.waitForFinished(cProcessWaitMs) || start.exitCode() != 0)
        return -1;
    return start.readAllStandardOutput().trimmed().toInt();
}

// What the record holds, as numbers where it has numbers; what is not there
// is null, never a zero or an empty text.
void tst_RunExport::documentHoldsTheRecord()
{
    tcRunRecord record = sampleRecord(logs);
    record.endTime = record.startTime.addSecs(75);
    record.session.daughterCardSerial = 2002;
    record.session.daughterCardInsertions = 18;
    record.session.mainBoardSerial = 1001;
    record.session.mainBoardInsertions = 42;
    record.scriptVersion = "12";
    record.failures = QStringList{"ERR260-1 Status LED off", "ERR0-12 Measurement outside its limits: I_IDLE"};
    // Journaled by an earlier version: no starts, each begins where the one
    // before ended.
    record.steps = {{"Power On", 1, 0, 1500, {}}, {"Status LED", 2, 1, 250, {}}};
    record.measurements = {{1, "VDD_3V3", 3.312, "V", 3.135, 3.465, "pass", "station"},
                           {2, "I_IDLE", 0.5, "A", std::nullopt, 0.25, "fail", "script"},
                           {3, "T_BOARD", 41, "", std::nullopt, std::nullopt, "none", ""}};
    const QJsonObject document = tcRunExport(record).document();

    QCOMPARE(document.value("formatVersion").toInt(), 1);
    QCOMPARE(document.value("runId").toString(), record.runId.toString(QUuid::WithoutBraces));
    // Before the mode was kept every run was a production run.
    QCOMPARE(document.value("mode").toString(), QString("production"));
    QCOMPARE(timeOf(document.value("end")), record.endTime);
    QVERIFY(document.value("session").toObject().value("serialNumber").isDouble());
    QCOMPARE(document.value("session").toObject().value("serialNumber").toInt(), 57);
    const QJsonObject trace = document.value("trace").toObject();
    QVERIFY(trace.value("referenceImageSha256").isNull());
    QVERIFY(trace.value("limitsFileSha256").isNull());
    QCOMPARE(trace.value("scriptVersion").toString(), QString("12"));
    const QJsonObject daughter = trace.value("fixtureBoards").toObject().value("daughterCard").toObject();
    QCOMPARE(daughter.value("serialNumber").toInt(), 2002);
    QCOMPARE(daughter.value("insertions").toInt(), 18);
    QCOMPARE(trace.value("fixtureBoards").toObject().value("mainBoard").toObject().value("insertions").toInt(), 42);

    const QJsonArray steps = document.value("steps").toArray();
    QCOMPARE(steps.size(), 2);
    QCOMPARE(timeOf(steps.at(0).toObject().value("start")), record.startTime);
    QCOMPARE(timeOf(steps.at(1).toObject().value("start")), record.startTime.addMSecs(1500));
    QCOMPARE(steps.at(1).toObject().value("durationMs").toInt(), 250);

    const QJsonArray failures = document.value("failures").toArray();
    QCOMPARE(failures.size(), 2);
    QCOMPARE(failures.at(1).toObject().value("code").toString(), QString("ERR0-12"));
    QCOMPARE(failures.at(1).toObject().value("position").toInt(), 2);

    const QJsonArray measurements = document.value("measurements").toArray();
    QCOMPARE(measurements.size(), 3);
    QCOMPARE(measurements.at(0).toObject().value("value").toDouble(), 3.312);
    QCOMPARE(measurements.at(0).toObject().value("low").toDouble(), 3.135);
    QVERIFY(measurements.at(1).toObject().value("low").isNull());
    QCOMPARE(measurements.at(1).toObject().value("high").toDouble(), 0.25);
    QVERIFY(measurements.at(2).toObject().value("low").isNull());
    QVERIFY(measurements.at(2).toObject().value("high").isNull());
    QCOMPARE(measurements.at(2).toObject().value("limitsSource").toString(), QString());

    // No file of the run is written yet: none is named.
    for (const QJsonValue& file : document.value("files").toObject())
        QVERIFY(file.isNull());

    // And the schema takes it, written as the run writes it.
    const QString file = logs + cExportName;
    QCOMPARE(tcRunExport(record).write(file), tcRunExport::eWritten);
    QCOMPARE(readElsewhere(file), tcRunExport(record).text());
    const QString errors = schemaErrors(file);
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
    QCOMPARE(exportsIn(logs), QStringList{QString(cExportName).mid(1)});
}

void tst_RunExport::stepResultWords_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("word");
    QTest::newRow("pass") << int(ePass) << "pass";
    QTest::newRow("fail") << int(eFail) << "fail";
    QTest::newRow("no verdict") << int(eNone) << "none";
    QTest::newRow("cancelled") << int(eCancelled) << "cancelled";
}

void tst_RunExport::stepResultWords()
{
    QFETCH(int, result);
    QFETCH(QString, word);
    tcRunRecord record = sampleRecord(logs);
    record.steps = {{"Power On", 1, result, 5, record.startTime.addSecs(2)}};
    const QJsonObject step = tcRunExport(record).document().value("steps").toArray().at(0).toObject();
    QCOMPARE(step.value("result").toString(), word);
    QCOMPARE(step.value("resultCode").toInt(), result);
    QCOMPARE(timeOf(step.value("start")), record.startTime.addSecs(2));
}

// Another run's export has the name (a clock set back, another viewer): the
// run's files all take the next copy number, and the other export is left as
// it was.
void tst_RunExport::takenExportNameTakesACopyNumber()
{
    const QString taken = logs + cExportName;
    {
        QFile other(taken);
        QVERIFY(other.open(QIODevice::WriteOnly));
        QVERIFY(other.write("another run's\n") > 0);
    }
    tcRunRecorder recorder;
    QSignalSpy failed(&recorder, &tcRunRecorder::writeFailed);
    recorder.begin(sampleRecord(logs));
    recorder.addStep("Power On", ePass, 5);
    recorder.finish(true);
    recorder.writeLogFiles("status\n");
    recorder.writeSummaryRecord(true);
    recorder.writeExport();
    QCOMPARE(failed.size(), 0);
    const QString copy = QString(taken).replace(".json", "_2.json");
    QCOMPARE(recorder.record().exportFile, copy);
    QCOMPARE(recorder.record().statusLogFile, logs + "/Connection-57-2026-12-13-10-20-30_2.log");
    QCOMPARE(readElsewhere(taken), QByteArray("another run's\n"));
    QCOMPARE(readExport(copy).value("files").toObject().value("statusLog").toString(),
             QString("Connection-57-2026-12-13-10-20-30_2.log"));
    const QString errors = schemaErrors(copy);
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
}

void tst_RunExport::panelRunsExportValid_data()
{
    QTest::addColumn<bool>("healthy");
    // The production sequence against a board that behaves, on a
    // pseudo-terminal, with every box answered.
    QTest::newRow("a whole production run") << true;
    // Steps that fail, one with the board's failure text.
    QTest::newRow("a failing run") << false;
}

// The export of a run of the panel: valid by the schema, and it says what
// the run's other records say, read back by other processes.
void tst_RunExport::panelRunsExportValid()
{
    QFETCH(bool, healthy);
    EngineHarness h;
    tcSimCamera camera;
    if (healthy) {
        tcPluginManager::getInstance()->setCmdRunner(&camera);
        QObject::connect(&camera, &tcSimCamera::cameraChanged, h.panel(),
                         [&h](tcCameraInterface* interface) { h.panel()->setCamera(interface); });
        h.behaveAsHealthyBoard();
        tnHealthyRunAnswers::answer(h, camera);
    } else {
        tcScriptedStep* first = h.scripted(ePass);
        first->setName("Power Override Test");
        tcScriptedStep* second = h.scripted(eFail)->withError("ERR260-3 USB 3 hub not enumerated");
        tcScriptedStep* third = h.scripted(eCancelled);
        third->setName("HDMI Output");
        h.useSteps({first, second, third});
    }
    h.clickRun();
    tcPluginManager::getInstance()->setCmdRunner(nullptr);
    QCOMPARE(h.answers().systemMessages(), QStringList());

    const QStringList exports = h.filesInLogFolder().filter(QRegularExpression("^Run-57-.*\\.json$"));
    QCOMPARE(exports.size(), 1);
    const QString file = h.logFolder() + exports.first();
    const QString errors = schemaErrors(file);
    QVERIFY2(errors.isEmpty(), qPrintable(errors + readElsewhere(file)));
    const QJsonObject document = readExport(file);
    const QString connection = h.filesInLogFolder().filter("Connection-").value(0);
    // Named as the run's other files are, to the second of its start.
    QCOMPARE(exports.first(), QString(connection).replace("Connection-", "Run-").replace(".log", ".json"));

    const QString results = QDir(h.logBase()).filePath("results.sqlite");
    QCOMPARE(TestEnv::queriedElsewhere(results, "SELECT run_id, passed, export_file FROM runs"),
             QStringList{document.value("runId").toString() + "\t" + (healthy ? "1" : "0") + "\t" + file});
    QCOMPARE(document.value("passed").toBool(), healthy);
    const QStringList summary = h.summaryLines();
    QCOMPARE(summary.size(), 1);
    QCOMPARE(summary.first().split(',').at(6), QString(healthy ? "True" : "False"));

    const QJsonObject session = document.value("session").toObject();
    QCOMPARE(session.value("serialNumber").toInt(), EngineHarness::cDeviceSerial);
    QCOMPARE(session.value("workOrder").toString(), EngineHarness::cWorkOrder);
    const QJsonObject trace = document.value("trace").toObject();
    const QJsonObject boards = trace.value("fixtureBoards").toObject();
    QCOMPARE(boards.value("daughterCard").toObject().value("serialNumber").toInt(), EngineHarness::cDaughterSerial);
    QCOMPARE(boards.value("daughterCard").toObject().value("insertions").toInt(),
             h.spin("daughterCardInsertionsSpinBox")->value());
    QCOMPARE(boards.value("mainBoard").toObject().value("serialNumber").toInt(), EngineHarness::cMainSerial);
    QCOMPARE(boards.value("mainBoard").toObject().value("insertions").toInt(),
             h.spin("mainBoardInsertionsSpinBox")->value());
    QCOMPARE(trace.value("station").toObject().value("address").toString(),
             TestEnv::queriedElsewhere(results, "SELECT station FROM runs").value(0));
    QCOMPARE(trace.value("scriptVersion").toString(), QString(healthy ? "12" : ""));

    // Each step as the database has it, starting in order within the run.
    QStringList steps;
    const QDateTime start = timeOf(document.value("start"));
    const QDateTime end = timeOf(document.value("end"));
    QVERIFY(start.isValid() && end.isValid() && start <= end);
    QDateTime previous = start;
    for (const QJsonValue& value : document.value("steps").toArray()) {
        const QJsonObject step = value.toObject();
        steps << QString("%1\t%2\t%3\t%4")
                     .arg(step.value("position").toInt())
                     .arg(step.value("section").toString())
                     .arg(step.value("resultCode").toInt())
                     .arg(step.value("durationMs").toInt());
        const QDateTime stepStart = timeOf(step.value("start"));
        QVERIFY2(stepStart >= previous.addMSecs(-1) && stepStart <= end, qPrintable(step.value("start").toString()));
        previous = stepStart.addMSecs(step.value("durationMs").toInt());
    }
    QCOMPARE(steps, TestEnv::queriedElsewhere(
                        results, "SELECT position, section, result, duration_ms FROM steps ORDER BY position"));
    QStringList failures;
    for (const QJsonValue& value : document.value("failures").toArray())
        failures << value.toObject().value("code").toString() + "\t" + value.toObject().value("text").toString();
    QCOMPARE(failures, TestEnv::queriedElsewhere(results, "SELECT code, text FROM failures ORDER BY position"));

    const QJsonObject files = document.value("files").toObject();
    QCOMPARE(files.value("statusLog").toString(), connection);
    QCOMPARE(files.value("consoleLog").toString(), h.filesInLogFolder().filter("Console-").value(0));
    QCOMPARE(files.value("summary").toString(), h.summaryFile());
    const QString image = h.filesInLogFolder().filter(".png").value(0);
    if (healthy)
        QCOMPARE(files.value("image").toString(), image);
    else
        QVERIFY(files.value("image").isNull());
}

// A run killed at each moment its records are written (before and after
// each journal event, each moment of the export's write): its export is
// whole or not there at all, and the start after the kill leaves exactly one,
// whole and valid, saying what the summary line and the database say. A
// start again touches nothing.
void tst_RunExport::killedAtEveryMomentLeavesOneWholeExport()
{
    QVERIFY2(QFile::exists(helper()), "FIXTURE_CRASH_HELPER names no program");
    const QString exportFile = logs + cExportName;
    int stopAt = 1;
    for (;; ++stopAt) {
        QVERIFY(QDir(logs).removeRecursively() && QDir().mkpath(logs));
        QVERIFY(QDir(QFileInfo(database).path()).removeRecursively());
        const int exit = runHelper({"complete", "exit", "measure", "stop-at=" + QString::number(stopAt)});
        if (exit == 0)
            break;
        QCOMPARE(exit, 9);
        const QString at = "killed at moment " + QString::number(stopAt) + ": ";
        const QByteArray left = QFile::exists(exportFile) ? readElsewhere(exportFile) : QByteArray();
        if (QFile::exists(exportFile)) {
            const QString errors = schemaErrors(exportFile);
            QVERIFY2(errors.isEmpty(), qPrintable(at + errors));
        }

        const int recorded = startAfter();
        QVERIFY2(recorded >= 0, qPrintable(at + "the start failed"));
        const QStringList rows = QFile::exists(database)
                                     ? TestEnv::queriedElsewhere(database, "SELECT run_id, passed FROM runs")
                                     : QStringList();
        QVERIFY2(rows.size() <= 1, qPrintable(at + rows.join(", ")));
        if (rows.isEmpty()) {
            // Killed before its journal began: the run was never recorded.
            QVERIFY2(!QFile::exists(exportFile), qPrintable(at + "an export of a run with no record"));
            QVERIFY2(exportsIn(logs).isEmpty(), qPrintable(at + exportsIn(logs).join(", ")));
            continue;
        }
        QVERIFY2(exportsIn(logs) == QStringList{QString(cExportName).mid(1)}, qPrintable(at + exportsIn(logs).join(", ")));
        const QString errors = schemaErrors(exportFile);
        QVERIFY2(errors.isEmpty(), qPrintable(at + errors));
        const QByteArray written = readElsewhere(exportFile);
        // An export the run wrote whole is kept as it is.
        if (!left.isEmpty())
            QVERIFY2(written == left, qPrintable(at + "the export was written again"));
        const QJsonObject document = QJsonDocument::fromJson(written).object();
        QCOMPARE(document.value("runId").toString() + "\t" + (document.value("passed").toBool() ? "1" : "0"),
                 rows.first());
        const QStringList summary = QString::fromUtf8(readElsewhere(logs + "/WO 12-34-567 12-13-26 0242ac110002.log"))
                                        .split('\n', Qt::SkipEmptyParts);
        QCOMPARE(summary.size(), 1);
        QCOMPARE(summary.first().split(',').at(6), QString(document.value("passed").toBool() ? "True" : "False"));
        QCOMPARE(document.value("failures").toArray().size(),
                 TestEnv::queriedElsewhere(database, "SELECT count(*) FROM failures").value(0).toInt());
        QCOMPARE(TestEnv::queriedElsewhere(database, "SELECT export_file FROM runs"), QStringList{exportFile});

        QCOMPARE(startAfter(), 0);
        QCOMPARE(readElsewhere(exportFile), written);
        QCOMPARE(tcRunJournal::journalsIn(journals), QStringList());
    }
    // Two moments for each of its journal events (at least seven), five of
    // the export's.
    QVERIFY2(stopAt > 19, qPrintable(QString::number(stopAt)));
}

void tst_RunExport::failedExportWriteToldNothingElseLost_data()
{
    QTest::addColumn<QString>("kind");     // of the export's calls, the first of this kind fails
    QTest::addColumn<QString>("onFile");   // "temporary", "export" or "folder"
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("namedAll");    // the export has its name all the same
    QTest::newRow("its temporary file cannot be made") << "open" << "temporary" << "ENOSPC" << false;
    QTest::newRow("a full disk") << "write" << "temporary" << "ENOSPC" << false;
    QTest::newRow("its data cannot be synced") << "sync" << "temporary" << "EIO" << false;
    QTest::newRow("it cannot take its name") << "rename" << "export" << "EACCES" << false;
    // Whole under its name, which a power cut might yet take.
    QTest::newRow("its name cannot be synced") << "sync" << "folder" << "EIO" << true;
}

// One call of the export's write fails: the operator is told, naming the
// file; the run's other files, its summary line and its row are all there;
// no part of the export is; the journal stays, and the next start writes the
// export once.
void tst_RunExport::failedExportWriteToldNothingElseLost()
{
    QFETCH(QString, kind);
    QFETCH(QString, onFile);
    QFETCH(QString, error);
    QFETCH(bool, namedAll);
    QVERIFY2(QFile::exists(helper()), "FIXTURE_CRASH_HELPER names no program");
    const QString library = qEnvironmentVariable("FIXTURE_IOFAULT_LIB");
    QVERIFY2(QFile::exists(library), "FIXTURE_IOFAULT_LIB names no library");
    const QString exportFile = logs + cExportName;
    const QString report = env->path("iofault.txt");
    const auto faulty = [&](const QString& failedKind, int n) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LD_PRELOAD", library);
        environment.insert("IOFAULT_PATHS", logs);
        environment.insert("IOFAULT_KIND", failedKind);
        environment.insert("IOFAULT_N", QString::number(n));
        environment.insert("IOFAULT_ERRNO", error);
        environment.insert("IOFAULT_REPORT", report);
        QFile::remove(report);
        return environment;
    };
    QString output;
    QCOMPARE(runHelper({"complete", "exit", "pass"}, &output, faulty("all", 0)), 0);
    int n = 0;
    for (const QByteArray& line : readElsewhere(report).split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() < 4 || words.at(0) != kind.toUtf8())
            continue;
        const QString path = QString::fromUtf8(words.at(3));
        const bool matches = onFile == "folder"     ? path == logs
                             : onFile == "export"    ? path == exportFile
                                                     : path.startsWith(exportFile + ".");
        if (matches) {
            n = words.at(1).toInt();
            break;
        }
    }
    QVERIFY2(n > 0, readElsewhere(report));
    QVERIFY(QDir(logs).removeRecursively() && QDir().mkpath(logs));
    QVERIFY(QDir(QFileInfo(database).path()).removeRecursively());
    QVERIFY(QDir(journals).removeRecursively());

    QCOMPARE(runHelper({"complete", "exit", "pass"}, &output, faulty(kind, n)), 0);
    QVERIFY2(readElsewhere(report).contains("FAILED " + error.toUtf8()), readElsewhere(report));
    QStringList told = output.split('\n').filter("failed: ");
    QCOMPARE(told, QStringList{"failed: Cannot write run export: " + exportFile});
    QCOMPARE(output.count("notice: "), 0);
    QCOMPARE(QFile::exists(exportFile), namedAll);
    QCOMPARE(exportsIn(logs), namedAll ? QStringList{QString(cExportName).mid(1)} : QStringList());
    // Nothing else is lost.
    QVERIFY(QFile::exists(logs + "/Connection-57-2026-12-13-10-20-30.log"));
    QVERIFY(QFile::exists(logs + "/Console-57-2026-12-13-10-20-30.log"));
    QCOMPARE(QString::fromUtf8(readElsewhere(logs + "/WO 12-34-567 12-13-26 0242ac110002.log")).count('\n'), 1);
    QCOMPARE(TestEnv::queriedElsewhere(database, "SELECT passed FROM runs"), QStringList{"1"});
    QCOMPARE(tcRunJournal::journalsIn(journals).size(), 1);

    QCOMPARE(startAfter(), namedAll ? 0 : 1);
    QCOMPARE(startAfter(), 0);
    QCOMPARE(exportsIn(logs), QStringList{QString(cExportName).mid(1)});
    const QString errors = schemaErrors(exportFile);
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
    QVERIFY(readExport(exportFile).value("passed").toBool());
    QCOMPARE(QString::fromUtf8(readElsewhere(logs + "/WO 12-34-567 12-13-26 0242ac110002.log")).count('\n'), 1);
    QCOMPARE(TestEnv::queriedElsewhere(database, "SELECT count(*) FROM runs"), QStringList{"1"});
    QCOMPARE(tcRunJournal::journalsIn(journals), QStringList());
}

QTEST_MAIN(tst_RunExport)
#include "tst_runexport.moc"
