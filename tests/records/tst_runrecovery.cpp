// A run killed at any point is recorded at the next start, once: in the
// summary file and in the results database, both read back by another
// process. The run goes in a process of its own that is killed (SIGKILL) at
// a chosen point; the start is another process again.
#include "common/testenv.h"
#include "tcrunjournal.h"
#include "tcrunrecovery.h"
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTest>
#include <cstring>
#include <optional>

namespace {
constexpr int cProcessWaitMs = 30000;
const char* const cInterrupted = "ERR0-10 The run was interrupted: the viewer ended before the run did";
const char* const cCompleted = "\nThe records of this run were completed after a restart of the viewer.\n";
const char* const cFirstStamp = "12/13/2026 10:20:30 AM";

// How a recovered run's status log was closed by the start.
enum teClosing { eNoClosing, eInterruptedClosing, eCompletedClosing };

QByteArray readElsewhere(const QString& file)
{
    QProcess cat;
    cat.start("cat", {file});
    cat.waitForFinished(cProcessWaitMs);
    return cat.readAllStandardOutput();
}

QString helper()
{
    return qEnvironmentVariable("FIXTURE_CRASH_HELPER");
}
// Adds the bytes at the file's end, making it if need be, as a write cut by a
// kill leaves them.
bool appendTo(const QString& fileName, const QByteArray& bytes)
{
    QFile file(fileName);
    return file.open(QIODevice::Append) && file.write(bytes) == bytes.size();
}
} // namespace

class tst_RunRecovery : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void killedRunRecordedOnce_data();
    void killedRunRecordedOnce();
    void liveRunLeftAlone();
    void cutJournalLineNotRead();
    void adoptedCutJournalGoesOn();
    void leftTemporaryGoesWithItsJournal();
    void twoViewersOneSummaryFile();
    void summaryLineFoundByItsRun_data();
    void summaryLineFoundByItsRun();
    void recoveryKilledAnywhereEndsTheSame();
    void failedSummaryLineWrittenAtNextStartOnce();
    void journalWriteFailureToldOnce_data();
    void journalWriteFailureToldOnce();
    void verdictFromTheLineWhenTheJournalLostIt_data();
    void verdictFromTheLineWhenTheJournalLostIt();
    void measurementsAndTraceSurviveAKill_data();
    void measurementsAndTraceSurviveAKill();
    void earlierJournalWithoutTraceRecorded();
    void journalKeepsAMeasurementExactly_data();
    void journalKeepsAMeasurementExactly();

private:
    // Starts a run that stops at `point` and waits there; null on failure.
    // A run that `measures` has a trace and two measurements in its first step.
    std::unique_ptr<QProcess> runTo(const QString& point, bool passes = false, int fixture = 0,
                                    bool measures = false);
    // A start after the run, in a process of its own: the runs it recorded.
    int startAfter();
    // A start that ends abruptly before its `stopAt`-th write: its exit code
    // (9 when it stopped there, 0 when it ended first).
    int startStoppedAt(int stopAt);
    // The records as they stand: every file under the logs with its text,
    // the database's runs, failures and steps, the journals left.
    QStringList records() const;
    // A run killed in its second step: its one journal, empty if there is not one.
    QString killedMidStep();
    QStringList summaryLines() const;
    QString summaryFile() const;

    std::unique_ptr<TestEnv> env;
    QString logs;
    QString journals;
    QString database;
};

void tst_RunRecovery::init()
{
    QVERIFY2(QFile::exists(helper()), "FIXTURE_CRASH_HELPER names no program");
    env = std::make_unique<TestEnv>();
    QVERIFY(env->isValid());
    logs = env->path("logs");
    journals = tcRunJournal::folderUnder(env->path("base"));
    database = env->path("base/results.sqlite");
    QVERIFY(QDir().mkpath(logs));
}

std::unique_ptr<QProcess> tst_RunRecovery::runTo(const QString& point, bool passes, int fixture, bool measures)
{
    auto process = std::make_unique<QProcess>();
    QStringList args{"run", logs, journals, database, point};
    if (passes)
        args << "pass";
    if (fixture != 0)
        args << "fixture=" + QString::number(fixture);
    if (measures)
        args << "measure";
    process->start(helper(), args);
    // What the operator would be told comes before, a line each.
    for (;;) {
        while (!process->canReadLine()) {
            if (!process->waitForReadyRead(cProcessWaitMs))
                return nullptr;
        }
        const QByteArray line = process->readLine().trimmed();
        if (line.startsWith("at "))
            return line == "at " + point.toUtf8() ? std::move(process) : nullptr;
    }
}

QString tst_RunRecovery::killedMidStep()
{
    std::unique_ptr<QProcess> run = runTo("mid-step");
    if (!run)
        return QString();
    run->kill();
    run->waitForFinished(cProcessWaitMs);
    const QStringList found = tcRunJournal::journalsIn(journals);
    return found.size() == 1 ? found.first() : QString();
}

int tst_RunRecovery::startAfter()
{
    QProcess start;
    start.start(helper(), {"start", journals, database});
    if (!start.waitForFinished(cProcessWaitMs) || start.exitCode() != 0)
        return -1;
    return start.readAllStandardOutput().trimmed().toInt();
}

int tst_RunRecovery::startStoppedAt(int stopAt)
{
    QProcess start;
    start.start(helper(), {"start", journals, database, "stop-at=" + QString::number(stopAt)});
    if (!start.waitForFinished(cProcessWaitMs) || start.exitStatus() != QProcess::NormalExit)
        return -1;
    return start.exitCode();
}

QStringList tst_RunRecovery::records() const
{
    QStringList found;
    QDirIterator files(logs, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        found << file + ":\n" + QString::fromUtf8(readElsewhere(file));
    }
    found.sort();
    found << TestEnv::queriedElsewhere(database, "SELECT run_id, passed, failure_codes, end_time FROM runs "
                                                 "ORDER BY run_id")
          << TestEnv::queriedElsewhere(database, "SELECT run_id, position, code FROM failures ORDER BY 1, 2")
          << TestEnv::queriedElsewhere(database, "SELECT run_id, count(*) FROM steps GROUP BY 1 ORDER BY 1")
          << tcRunJournal::journalsIn(journals);
    return found;
}

QString tst_RunRecovery::summaryFile() const
{
    const QStringList found = QDir(logs).entryList({"WO *"}, QDir::Files);
    return found.isEmpty() ? QString() : logs + "/" + found.first();
}

QStringList tst_RunRecovery::summaryLines() const
{
    const QString file = summaryFile();
    if (file.isEmpty())
        return {};
    return QString::fromUtf8(readElsewhere(file)).split('\n', Qt::SkipEmptyParts);
}

void tst_RunRecovery::killedRunRecordedOnce_data()
{
    QTest::addColumn<QString>("point");
    QTest::addColumn<bool>("passes");
    QTest::addColumn<int>("recordedAtStart");
    QTest::addColumn<QString>("codes");      // the summary line's failure codes
    QTest::addColumn<QStringList>("failures");  // the database's failure codes
    QTest::addColumn<int>("stepsKnown");     // -1: the run was not interrupted
    QTest::addColumn<int>("closing");        // teClosing
    QTest::newRow("before the first step") << "before-first-step" << false << 1 << "ERR0-10 " << QStringList{"ERR0-10"}
                                           << 0 << int(eInterruptedClosing);
    QTest::newRow("mid-step") << "mid-step" << false << 1 << "ERR0-10 " << QStringList{"ERR0-10"} << 1
                              << int(eInterruptedClosing);
    // The verdict never reached the journal: the journal the kill left is
    // the one before, whole, and the run was interrupted.
    QTest::newRow("inside the verdict's journal write") << "mid-verdict-write" << false << 1 << "ERR260-1 ERR0-10 "
                                                        << QStringList{"ERR260-1", "ERR0-10"} << 2
                                                        << int(eInterruptedClosing);
    QTest::newRow("a pass inside the verdict's journal write") << "mid-verdict-write" << true << 1 << "ERR0-10 "
                                                               << QStringList{"ERR0-10"} << 2
                                                               << int(eInterruptedClosing);
    // The operator saw the summary: the run keeps its verdict.
    QTest::newRow("after the verdict") << "after-verdict" << false << 1 << "ERR260-1 " << QStringList{"ERR260-1"} << -1
                                       << int(eCompletedClosing);
    QTest::newRow("a pass after the verdict") << "after-verdict" << true << 1 << "" << QStringList() << -1
                                              << int(eCompletedClosing);
    QTest::newRow("after the log rewrite") << "after-log-rewrite" << false << 1 << "ERR260-1 "
                                           << QStringList{"ERR260-1"} << -1 << int(eCompletedClosing);
    QTest::newRow("a pass after the log rewrite") << "after-log-rewrite" << true << 1 << "" << QStringList() << -1
                                                  << int(eCompletedClosing);
    QTest::newRow("after the summary, before the database") << "after-summary" << false << 1 << "ERR260-1 "
                                                            << QStringList{"ERR260-1"} << -1 << int(eCompletedClosing);
    QTest::newRow("a pass after the summary") << "after-summary" << true << 1 << "" << QStringList() << -1
                                              << int(eCompletedClosing);
    QTest::newRow("after the database write") << "after-database" << false << 0 << "ERR260-1 "
                                              << QStringList{"ERR260-1"} << -1 << int(eNoClosing);
    QTest::newRow("run complete") << "complete" << false << 0 << "ERR260-1 " << QStringList{"ERR260-1"} << -1
                                  << int(eNoClosing);
}

void tst_RunRecovery::killedRunRecordedOnce()
{
    QFETCH(QString, point);
    QFETCH(bool, passes);
    QFETCH(int, recordedAtStart);
    QFETCH(QString, codes);
    QFETCH(QStringList, failures);
    QFETCH(int, stepsKnown);
    QFETCH(int, closing);
    std::unique_ptr<QProcess> run = runTo(point, passes);
    QVERIFY(run);
    run->kill();
    QVERIFY(run->waitForFinished(cProcessWaitMs));

    QCOMPARE(startAfter(), recordedAtStart);
    // A second start finds nothing left to record.
    QCOMPARE(startAfter(), 0);

    const bool recordedPass = passes && closing != eInterruptedClosing;
    const QStringList lines = summaryLines();
    QCOMPARE(lines.size(), 1);
    const QStringList fields = lines.first().split(',');
    QCOMPARE(fields.size(), tnSummaryFormat::cColumnCount);
    QCOMPARE(fields.at(2), QString("57"));
    QCOMPARE(fields.at(6), QString(recordedPass ? "True" : "False"));
    QCOMPARE(fields.at(7), codes);
    QCOMPARE(fields.at(8), QString(cFirstStamp));
    QCOMPARE(fields.at(11), QString("3"));

    QCOMPARE(TestEnv::queriedElsewhere(database, "SELECT serial_number, passed, failure_codes FROM runs"),
             QStringList{QString("57\t%1\t").arg(recordedPass ? 1 : 0) + codes.trimmed()});
    QCOMPARE(TestEnv::queriedElsewhere(database, "SELECT code FROM failures ORDER BY position"), failures);
    // Who ran it comes back with the run, from its journal when need be.
    QCOMPARE(TestEnv::queriedElsewhere(database, "SELECT operator_id, retest_override FROM runs"),
             QStringList{"op-7.k_2\t1"});
    QCOMPARE(TestEnv::queriedElsewhere(database, "SELECT count(*) FROM steps"),
             QStringList{QString::number(stepsKnown < 0 ? 2 : stepsKnown)});

    const QString status = QString::fromUtf8(readElsewhere(logs + "/Connection-57-2026-12-13-10-20-30.log"));
    QCOMPARE(status.count(cInterrupted), closing == eInterruptedClosing ? 1 : 0);
    QCOMPARE(status.count(cCompleted), closing == eCompletedClosing ? 1 : 0);
    // The log shows what was shown, then how the run ended.
    const bool rewritten = point == "after-log-rewrite" || point == "after-summary";
    if (closing != eNoClosing)
        QVERIFY2(status.startsWith(rewritten ? "the status pane\n" : "Beginning USB 3"), qPrintable(status));
    if (closing == eInterruptedClosing) {
        QVERIFY2(status.endsWith(QString("\n%1\nSteps recorded before the interruption: %2\n")
                                     .arg(cInterrupted)
                                     .arg(stepsKnown)
                                 + (stepsKnown > 0 ? "    1. Power On: Pass\n" : "")
                                 + (stepsKnown > 1 ? QString("    2. Status LED: %1\n").arg(passes ? "Pass" : "Fail")
                                                   : QString())),
                 qPrintable(status));
    }
    if (closing == eCompletedClosing)
        QVERIFY2(status.endsWith(cCompleted), qPrintable(status));
    QCOMPARE(tcRunJournal::journalsIn(journals), QStringList());
}

// A journal whose process still runs is another viewer's run under way:
// a start leaves it, and records it once that process is gone.
void tst_RunRecovery::liveRunLeftAlone()
{
    std::unique_ptr<QProcess> run = runTo("mid-step");
    QVERIFY(run);
    QCOMPARE(startAfter(), 0);
    QCOMPARE(summaryLines(), QStringList());
    QCOMPARE(tcRunJournal::journalsIn(journals).size(), 1);
    run->kill();
    QVERIFY(run->waitForFinished(cProcessWaitMs));
    QCOMPARE(startAfter(), 1);
    QCOMPARE(summaryLines().size(), 1);
    QCOMPARE(TestEnv::queriedElsewhere(database, "SELECT count(*) FROM runs"), QStringList{"1"});
}

// A kill inside a journal line leaves the line without its end: what came
// before it is read, the cut line is not.
void tst_RunRecovery::cutJournalLineNotRead()
{
    const QString journalFile = killedMidStep();
    QVERIFY(!journalFile.isEmpty());
    const tcRunJournal::tsState whole = tcRunJournal::read(journalFile);
    QVERIFY(whole.started);
    QCOMPARE(whole.record.steps.size(), 1);
    QVERIFY(appendTo(journalFile, "{\"event\":\"step\",\"section\":\"Status LED\",\"position\":2"));
    const tcRunJournal::tsState cut = tcRunJournal::read(journalFile);
    QVERIFY(cut.started);
    QCOMPARE(cut.record.steps.size(), 1);
    QCOMPARE(cut.record.session.mainBoardInsertions, 4);
    QCOMPARE(cut.record.startTime, whole.record.startTime);
    QCOMPARE(startAfter(), 1);
    QCOMPARE(summaryLines().size(), 1);
}

// A start that adopts a journal with a cut last line writes its next event
// on a line of its own: a start killed after it, and the start after that,
// read the run as already interrupted and record it once.
void tst_RunRecovery::adoptedCutJournalGoesOn()
{
    const QString journalFile = killedMidStep();
    QVERIFY(!journalFile.isEmpty());
    QVERIFY(appendTo(journalFile, "{\"event\":\"step\",\"section\":\"Status LED\""));
    {
        // A start that got as far as noting the interruption.
        tcRunJournal journal;
        QVERIFY(journal.adopt(journalFile));
        journal.noteInterrupted(cInterrupted, QDateTime(QDate(2026, 12, 13), QTime(10, 21, 0)));
    }
    const tcRunJournal::tsState state = tcRunJournal::read(journalFile);
    QVERIFY(state.interrupted);
    QCOMPARE(state.record.steps.size(), 1);
    QCOMPARE(state.record.failures, QStringList{cInterrupted});
    QCOMPARE(startAfter(), 1);
    QCOMPARE(summaryLines().size(), 1);
    QCOMPARE(TestEnv::queriedElsewhere(database, "SELECT code FROM failures ORDER BY position"),
             QStringList{"ERR0-10"});
    QCOMPARE(tcRunJournal::journalsIn(journals), QStringList());
}

// Where the file system cannot keep a write's temporary file nameless, a
// kill inside a write leaves it beside the journal. It goes with the
// journal, and the folder with its last journal; another run's stays.
void tst_RunRecovery::leftTemporaryGoesWithItsJournal()
{
    const QString journalFile = killedMidStep();
    QVERIFY(!journalFile.isEmpty());
    QVERIFY(appendTo(journalFile + ".aB3xYz", "{\"event\":\"begin\""));
    const QString others = journals + "/00000000-0000-0000-0000-000000000001.journal.Qw9eRt";
    QVERIFY(appendTo(others, QByteArray()));
    QCOMPARE(startAfter(), 1);
    QCOMPARE(QDir(journals).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(others).fileName()});
    // The next run that is recorded takes the folder with it.
    QVERIFY(QFile::remove(others));
    std::unique_ptr<QProcess> next = runTo("complete");
    QVERIFY(next);
    next->kill();
    QVERIFY(next->waitForFinished(cProcessWaitMs));
    QVERIFY(!QDir(journals).exists());
}

// Two viewers of the station, each with its fixture, test one board in one
// second and append to one summary file: the second's line goes in between
// the first noting its line and appending it, and the first is killed before
// its database write. The start finds the first's line by its run, wherever
// it went: each run is in the file and the database once.
void tst_RunRecovery::twoViewersOneSummaryFile()
{
    std::unique_ptr<QProcess> first = runTo("summary-noted");
    QVERIFY(first);
    std::unique_ptr<QProcess> second = runTo("complete", true, 2);
    QVERIFY(second);
    second->kill();
    QVERIFY(second->waitForFinished(cProcessWaitMs));
    QCOMPARE(summaryLines().size(), 1);
    first->write("go\n");
    QVERIFY(first->waitForReadyRead(cProcessWaitMs));
    QCOMPARE(first->readLine().trimmed(), QByteArray("at after-summary"));
    first->kill();
    QVERIFY(first->waitForFinished(cProcessWaitMs));

    QCOMPARE(startAfter(), 1);
    QCOMPARE(startAfter(), 0);
    QStringList found;
    for (const QString& line : summaryLines()) {
        const QStringList fields = line.split(',');
        QCOMPARE(fields.size(), tnSummaryFormat::cColumnCount);
        found << fields.at(8) + " " + fields.at(6);
    }
    // Both started in the same second, and both lines say so.
    QCOMPARE(found, QStringList({QString(cFirstStamp) + " True", QString(cFirstStamp) + " False"}));
    QCOMPARE(TestEnv::queriedElsewhere(database, "SELECT passed, count(*) FROM runs GROUP BY passed"),
             QStringList({"0\t1", "1\t1"}));
    const QString status = QString::fromUtf8(readElsewhere(logs + "/Connection-57-2026-12-13-10-20-30.log"));
    QCOMPARE(status.count(cCompleted), 1);
    QCOMPARE(tcRunJournal::journalsIn(journals), QStringList());
}

namespace {
// A summary line of board `serial` started at 10:20:`second`, on the fixture
// whose boards have serial number `fixture`, with these counts.
struct tsLineOf
{
    int fixture = 0;
    int insertions = 0;
    bool passed = false;
};

QByteArray lineOf(int serial, int second, const QString& description = QString(), const tsLineOf& more = {})
{
    tcRunRecord record;
    record.session.daughterCardSerial = more.fixture;
    record.session.mainBoardSerial = more.fixture;
    record.session.daughterCardInsertions = more.insertions;
    record.session.mainBoardInsertions = more.insertions;
    record.passed = more.passed;
    record.startTime = QDateTime(QDate(2026, 12, 13), QTime(10, 20, second));
    record.session.testName = "USB 3 Interface Board";
    record.session.serialNumber = serial;
    record.session.description = description;
    record.session.workOrder = "12-34-567";
    return record.summaryRecord().toUtf8();
}
} // namespace

void tst_RunRecovery::summaryLineFoundByItsRun_data()
{
    QTest::addColumn<QByteArray>("file");  // the summary file after the run
    QTest::addColumn<QByteArray>("line");  // the run's line, as journaled
    QTest::addColumn<bool>("holds");
    const QByteArray line = lineOf(57, 30);
    const QByteArray other = lineOf(58, 10);
    const auto crlf = [](QByteArray text) { return text.replace("\n", "\r\n"); };
    QTest::newRow("line feeds") << other + line << line << true;
    // A station whose platform ends text lines with a carriage return too.
    QTest::newRow("carriage returns") << crlf(other + line) << line << true;
    QTest::newRow("after a cut line") << other.left(20) + "\r\n" + crlf(line) << line << true;
    const QByteArray quoted = lineOf(59, 5, "a, \"b\"");
    QTest::newRow("after a line cut inside quotes") << quoted.left(quoted.indexOf("a,") + 2) + "\n" + line << line
                                                    << true;
    QTest::newRow("first in the file") << line << line << true;
    // Other viewers' lines went in between the run noting its line and
    // appending it: the file's length before says nothing of where it is.
    QTest::newRow("after other viewers' lines") << other + lineOf(60, 31) + line + lineOf(61, 32) << line << true;
    const QByteArray described = lineOf(57, 30, "first, \"rev B\"\nsecond line");
    QTest::newRow("a description with a comma, quotes, a line end") << other + described << described << true;
    QTest::newRow("not appended") << other << line << false;
    // Cut after its stamp: the run's columns are there, the line is not whole.
    QTest::newRow("cut by the kill") << other + line.chopped(3) << line << false;
    QTest::newRow("the same board a second later") << other + lineOf(57, 31) << line << false;
    QTest::newRow("another board at the same second") << other + lineOf(58, 30) << line << false;
    // Two runs of the board in one second: a clock set back on the same
    // fixture (its counts went on), or two viewers with their fixtures.
    QTest::newRow("same second, later fixture counts") << other + lineOf(57, 30, QString(), {0, 1, false}) << line
                                                       << false;
    QTest::newRow("same second, another fixture") << other + lineOf(57, 30, QString(), {2, 0, false}) << line
                                                  << false;
    // The line the run appended says its verdict; the journal may not.
    QTest::newRow("its line, another verdict") << other + lineOf(57, 30, QString(), {0, 0, true}) << line << true;
    QTest::newRow("no file") << QByteArray() << line << false;
}

// A start finds the summary line the run appended by its run (its stamp and
// serial number), so it does not append it again, wherever other viewers'
// lines put it and whatever line end the platform gave it.
void tst_RunRecovery::summaryLineFoundByItsRun()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, line);
    QFETCH(bool, holds);
    const QString name = logs + "/summary.log";
    if (!file.isEmpty())
        QVERIFY(appendTo(name, file));
    QCOMPARE(tcRunRecovery::summaryHolds(name, QString::fromUtf8(line)), holds);
}

void tst_RunRecovery::measurementsAndTraceSurviveAKill_data()
{
    QTest::addColumn<QString>("point");
    QTest::addColumn<int>("recordedAtStart");
    QTest::addColumn<QStringList>("measurements");
    const QStringList none;
    const QStringList both{"1\tVDD_3V3\t3.312\tV\treal\t3.135\treal\t3.465\tpass\tstation",
                           "2\tTEMP_CPU\t-0.0015\t\tnull\t\tnull\t\tnone\t"};
    QTest::newRow("before the first step") << "before-first-step" << 1 << none;
    QTest::newRow("mid-step, after the readings") << "mid-step" << 1 << both;
    QTest::newRow("inside the verdict's journal write") << "mid-verdict-write" << 1 << both;
    QTest::newRow("after the verdict") << "after-verdict" << 1 << both;
    QTest::newRow("after the summary, before the database") << "after-summary" << 1 << both;
    QTest::newRow("after the database write") << "after-database" << 0 << both;
}

// A run killed anywhere keeps what it was tested with from its start and
// every measurement its journal took: the start after it stores them with
// the run, once, a missing bound still missing; read back by another process.
void tst_RunRecovery::measurementsAndTraceSurviveAKill()
{
    QFETCH(QString, point);
    QFETCH(int, recordedAtStart);
    QFETCH(QStringList, measurements);
    std::unique_ptr<QProcess> run = runTo(point, false, 0, true);
    QVERIFY(run);
    run->kill();
    QVERIFY(run->waitForFinished(cProcessWaitMs));

    QCOMPARE(startAfter(), recordedAtStart);
    QCOMPARE(startAfter(), 0);
    QCOMPARE(TestEnv::queriedElsewhere(database, "SELECT plugin_version, build_id, reference_image_sha256,"
                                                 " limits_file_sha256, run_mode, station_name FROM runs"),
             QStringList{"1.4.0\t0123abc\t" + QString(64, 'a') + "\t\tsimulation\tBench A"});
    QCOMPARE(TestEnv::queriedElsewhere(database, "SELECT m.position, m.name, m.value, m.unit, typeof(m.low), m.low,"
                                                 " typeof(m.high), m.high, m.outcome, m.limits_source FROM"
                                                 " measurements m JOIN runs r ON r.run_id = m.run_id"
                                                 " ORDER BY m.position"),
             measurements);
    QCOMPARE(tcRunJournal::journalsIn(journals), QStringList());
}

// A journal an earlier version left, whose start names no trace and no
// export and which took no measurements: the start records its run as the
// production run it was, with an empty trace.
void tst_RunRecovery::earlierJournalWithoutTraceRecorded()
{
    const QString runId = "3d5c8e1a-7b2f-4c90-a1e6-52f0b9d7c3a4";
    const QString begin =
        QString("{\"at\":\"2026-12-13T10:20:31.000+00:00\",\"database\":\"%1\",\"event\":\"begin\",\"files\":"
                "[\"%2/Connection-57-2026-12-13-10-20-30.log\",\"%2/Console-57-2026-12-13-10-20-30.log\","
                "\"%2/USB3-57-2026-12-13-10-20-30\",\"%2/WO 12-34-567 12-13-26 0242ac110002.log\"],"
                "\"operatorId\":\"op-7\",\"retestOverride\":false,\"runId\":\"%3\",\"session\":{\"daughterCardInsertions\":3,"
                "\"daughterCardPartNumber\":\"\",\"daughterCardSerial\":0,\"description\":\"\",\"logDirectory\":\"%2/\","
                "\"mainBoardInsertions\":4,\"mainBoardPartNumber\":\"\",\"mainBoardSerial\":0,\"partNumber\":"
                "\"70-0058-01\",\"revision\":\"\",\"serialNumber\":57,\"station\":\"0242ac110002\",\"stationName\":\"\","
                "\"testName\":\"USB 3 Interface Board\",\"workOrder\":\"12-34-567\"},\"start\":"
                "\"2026-12-13T10:20:30.000+00:00\"}\n")
            .arg(database, logs, runId);
    const QString step = "{\"at\":\"2026-12-13T10:20:43.000+00:00\",\"durationMs\":12,\"event\":\"step\","
                         "\"position\":1,\"result\":0,\"section\":\"Power On\"}\n";
    QVERIFY(QDir().mkpath(journals));
    QVERIFY(appendTo(journals + "/" + runId + ".journal", (begin + step).toUtf8()));

    QCOMPARE(startAfter(), 1);
    QCOMPARE(TestEnv::queriedElsewhere(database, "SELECT run_id, operator_id, failure_codes, plugin_version,"
                                                 " build_id, reference_image_sha256, limits_file_sha256, run_mode"
                                                 " FROM runs"),
             QStringList{runId + "\top-7\tERR0-10\t\t\t\t\tproduction"});
    QCOMPARE(TestEnv::queriedElsewhere(database, "SELECT COUNT(*) FROM measurements"), QStringList{"0"});
    QCOMPARE(TestEnv::queriedElsewhere(database, "SELECT section FROM steps"), QStringList{"Power On"});
    QCOMPARE(tcRunJournal::journalsIn(journals), QStringList());
}

Q_DECLARE_METATYPE(std::optional<double>)

namespace {
// A double's bits: QCOMPARE takes two doubles as equal when they are near.
quint64 bitsOf(double value)
{
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
} // namespace

void tst_RunRecovery::journalKeepsAMeasurementExactly_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<std::optional<double>>("low");
    QTest::addColumn<std::optional<double>>("high");
    QTest::newRow("both bounds") << 3.312 << std::optional<double>(3.135) << std::optional<double>(3.465);
    QTest::newRow("no short decimal, low only") << 0.1 + 0.2 << std::optional<double>(1.0 / 3) << std::optional<double>();
    QTest::newRow("zero value, zero high only") << 0.0 << std::optional<double>() << std::optional<double>(0.0);
    QTest::newRow("extremes, no bounds") << 1.7976931348623157e308 << std::optional<double>()
                                         << std::optional<double>();
    QTest::newRow("smallest") << 4.9406564584124654e-324 << std::optional<double>(-2.2250738585072014e-308)
                              << std::optional<double>(1e21);
}

// What a journal says of a measurement is the measurement: every number
// to the last bit, a missing bound missing and a zero bound zero.
void tst_RunRecovery::journalKeepsAMeasurementExactly()
{
    QFETCH(double, value);
    QFETCH(std::optional<double>, low);
    QFETCH(std::optional<double>, high);
    tcRunRecord record;
    record.runId = QUuid::createUuid();
    record.startTime = QDateTime(QDate(2026, 12, 13), QTime(10, 20, 30));
    record.trace = tcRunTrace{"1.4.0", "0123abc", QString(64, 'c'), QString(64, 'd'), "engineering"};
    const tcMeasureRecord sent{7, "VDD_3V3", value, "V", low, high, "fail", "script"};
    QString file;
    {
        tcRunJournal journal;
        QVERIFY(journal.begin(journals, record));
        journal.noteMeasurement(sent);
        file = journal.fileName();
    }
    const tcRunJournal::tsState state = tcRunJournal::read(file);
    QCOMPARE(state.record.measurements.size(), 1);
    const tcMeasureRecord& read = state.record.measurements.first();
    QCOMPARE(read.position, 7);
    QCOMPARE(read.name, sent.name);
    QCOMPARE(bitsOf(read.value), bitsOf(value));
    QCOMPARE(read.low.has_value(), low.has_value());
    QCOMPARE(read.high.has_value(), high.has_value());
    QCOMPARE(bitsOf(read.low.value_or(-1)), bitsOf(low.value_or(-1)));
    QCOMPARE(bitsOf(read.high.value_or(-1)), bitsOf(high.value_or(-1)));
    QCOMPARE(read.unit + read.outcome + read.limitsSource, QString("Vfailscript"));
    QCOMPARE(state.record.trace.runMode, QString("engineering"));
    QCOMPARE(state.record.trace.limitsFileSha256, QString(64, 'd'));
    QCOMPARE(state.record.trace.referenceImageSha256, QString(64, 'c'));
    QCOMPARE(state.record.trace.pluginVersion + " " + state.record.trace.buildId, QString("1.4.0 0123abc"));
}

QTEST_GUILESS_MAIN(tst_RunRecovery)
#include "tst_runrecovery.moc"

namespace {
// Copies the files under `from` (made where missing) to `to`, as they are.
bool copyTree(const QString& from, const QString& to)
{
    QDir(to).removeRecursively();
    QDirIterator files(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        const QString copy = to + file.mid(from.size());
        if (!QDir().mkpath(QFileInfo(copy).path()) || !QFile::copy(file, copy))
            return false;
    }
    return true;
}
} // namespace

// A start killed before any of its writes, then started again, leaves the
// records as one start that was never killed: every run once in the summary
// file and the database, every status log closed once. Three runs, one of
// each kind the start completes: one cut mid-step (interrupted), a pass cut
// after its verdict (completed with its verdict), a failure cut after its
// summary line (its database row is missing). Three fixtures, one board, one
// second: their files take copy numbers, their lines differ by fixture.
void tst_RunRecovery::recoveryKilledAnywhereEndsTheSame()
{
    struct tsRun
    {
        const char* point;
        bool passes;
    };
    const tsRun runs[] = {{"mid-step", false}, {"after-verdict", true}, {"after-summary", false}};
    int fixture = 0;
    for (const tsRun& run : runs) {
        std::unique_ptr<QProcess> cut = runTo(run.point, run.passes, ++fixture);
        QVERIFY2(cut, run.point);
        cut->kill();
        QVERIFY(cut->waitForFinished(cProcessWaitMs));
    }
    const QString base = QFileInfo(database).path();
    const QString kept = env->path("as-left");
    QVERIFY(copyTree(logs, kept + "/logs") && copyTree(base, kept + "/base"));
    const auto restore = [&] { return copyTree(kept + "/logs", logs) && copyTree(kept + "/base", base); };

    QCOMPARE(startAfter(), 3);
    const QStringList once = records();
    QCOMPARE(summaryLines().size(), 3);
    QCOMPARE(TestEnv::queriedElsewhere(database, "SELECT daughter_card_serial, passed FROM runs ORDER BY 1"),
             QStringList({"1\t0", "2\t1", "3\t0"}));
    const QString stem = logs + "/Connection-57-2026-12-13-10-20-30";
    const QString interrupted = QString::fromUtf8(readElsewhere(stem + ".log"));
    QCOMPARE(interrupted.count(cInterrupted), 1);
    QCOMPARE(QString::fromUtf8(readElsewhere(stem + "_2.log")).count(cCompleted), 1);
    QCOMPARE(QString::fromUtf8(readElsewhere(stem + "_3.log")).count(cCompleted), 1);
    QCOMPARE(tcRunJournal::journalsIn(journals), QStringList());

    int stopAt = 1;
    for (;; ++stopAt) {
        QVERIFY(restore());
        const int stopped = startStoppedAt(stopAt);
        if (stopped == 0)
            break;
        QCOMPARE(stopped, 9);
        QVERIFY(startAfter() >= 0);
        const QStringList after = records();
        for (int i = 0; i < qMax(after.size(), once.size()); ++i) {
            const QString got = after.value(i);
            const QString want = once.value(i);
            QVERIFY2(got == want, qPrintable(QString("stopped before write %1:\n%2\n---- once:\n%3")
                                                 .arg(stopAt)
                                                 .arg(got, want)));
        }
    }
    // Notes, closings, lines and rows of three runs.
    QVERIFY2(stopAt > 8, qPrintable(QString::number(stopAt)));
}

void tst_RunRecovery::verdictFromTheLineWhenTheJournalLostIt_data()
{
    QTest::addColumn<bool>("passes");
    QTest::addColumn<QString>("codes");
    QTest::newRow("a pass") << true << "";
    QTest::newRow("a failure") << false << "ERR260-1";
}

// The journal's writes failed from the verdict on (a full disk), the summary
// line got in, the database write failed: the start records the run once,
// with the verdict its line shows, as the operator saw it.
void tst_RunRecovery::verdictFromTheLineWhenTheJournalLostIt()
{
    QFETCH(bool, passes);
    QFETCH(QString, codes);
    std::unique_ptr<QProcess> run = runTo("after-summary", passes);
    QVERIFY(run);
    run->kill();
    QVERIFY(run->waitForFinished(cProcessWaitMs));
    const QStringList left = tcRunJournal::journalsIn(journals);
    QCOMPARE(left.size(), 1);
    QFile journal(left.first());
    QVERIFY(journal.open(QIODevice::ReadWrite));
    const QByteArray text = journal.readAll();
    const int finish = text.indexOf("\"event\":\"finish\"");
    QVERIFY(finish > 0);
    QVERIFY(journal.resize(text.lastIndexOf('\n', finish) + 1));
    journal.close();

    QCOMPARE(startAfter(), 1);
    QCOMPARE(startAfter(), 0);
    const QStringList lines = summaryLines();
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first().split(',').at(6), QString(passes ? "True" : "False"));
    QCOMPARE(TestEnv::queriedElsewhere(database, "SELECT passed, failure_codes, script_version FROM runs"),
             QStringList{QString("%1\t%2\t12").arg(passes ? 1 : 0).arg(codes)});
    const QString status = QString::fromUtf8(readElsewhere(logs + "/Connection-57-2026-12-13-10-20-30.log"));
    QCOMPARE(status.count(cInterrupted), 0);
    QCOMPARE(status.count(cCompleted), 1);
}

// The run's summary line could not be appended (a folder took the file's
// name), its row was stored: the journal stays, and the next start appends
// the line once, with the run's verdict; the row is not stored again.
void tst_RunRecovery::failedSummaryLineWrittenAtNextStartOnce()
{
    const QString blocked = logs + "/WO 12-34-567 12-13-26 0242ac110002.log";
    QVERIFY(QDir().mkpath(blocked));
    std::unique_ptr<QProcess> run = runTo("complete", true);
    QVERIFY(run);
    run->kill();
    QVERIFY(run->waitForFinished(cProcessWaitMs));
    QCOMPARE(TestEnv::queriedElsewhere(database, "SELECT passed FROM runs"), QStringList{"1"});
    QCOMPARE(tcRunJournal::journalsIn(journals).size(), 1);

    QVERIFY(QDir(blocked).removeRecursively());
    QCOMPARE(startAfter(), 1);
    QCOMPARE(startAfter(), 0);
    const QStringList lines = summaryLines();
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first().split(',').at(6), QString("True"));
    QCOMPARE(TestEnv::queriedElsewhere(database, "SELECT passed FROM runs"), QStringList{"1"});
    QCOMPARE(tcRunJournal::journalsIn(journals), QStringList());
}

void tst_RunRecovery::journalWriteFailureToldOnce_data()
{
    QTest::addColumn<QString>("kind");  // of the journal file's calls, one failed
    QTest::addColumn<int>("which");     // which of them, from 1
    QTest::addColumn<QString>("error");
    // The run's last event: a line that failed has no next one to go with.
    QTest::addColumn<bool>("summaryNoted");
    QTest::newRow("the start's line") << "write" << 1 << "ENOSPC" << true;
    QTest::newRow("a step's line") << "write" << 3 << "ENOSPC" << true;
    QTest::newRow("the verdict's line") << "write" << 5 << "EIO" << true;
    QTest::newRow("the summary's line") << "write" << 6 << "ENOSPC" << false;
    QTest::newRow("the start's sync") << "sync" << 1 << "EIO" << true;
    QTest::newRow("the verdict's sync") << "sync" << 2 << "EIO" << true;
}

// One write or sync of the journal fails (a full disk that frees up, a
// failing disk): the operator is told once, the run goes on, and the line
// that failed is written again with the next event, so the journal still
// holds the whole run in order and a start after a kill records it as it
// was.
void tst_RunRecovery::journalWriteFailureToldOnce()
{
    QFETCH(QString, kind);
    QFETCH(int, which);
    QFETCH(QString, error);
    QFETCH(bool, summaryNoted);
    const QString library = qEnvironmentVariable("FIXTURE_IOFAULT_LIB");
    QVERIFY2(QFile::exists(library), "FIXTURE_IOFAULT_LIB names no library");
    const QString report = env->path("iofault.txt");
    const auto runWith = [&](const QString& failedKind, int n) {
        QProcess run;
        QProcessEnvironment faulty = QProcessEnvironment::systemEnvironment();
        faulty.insert("LD_PRELOAD", library);
        faulty.insert("IOFAULT_PATHS", journals);
        faulty.insert("IOFAULT_KIND", failedKind);
        faulty.insert("IOFAULT_N", QString::number(n));
        faulty.insert("IOFAULT_ERRNO", error);
        faulty.insert("IOFAULT_REPORT", report);
        QFile::remove(report);
        run.setProcessEnvironment(faulty);
        run.start(helper(), {"run", logs, journals, database, "after-summary", "pass", "exit"});
        return run.waitForFinished(cProcessWaitMs) && run.exitCode() == 0
                   ? QString::fromUtf8(run.readAllStandardOutput())
                   : QString();
    };
    // A run that fails nothing numbers the calls; the lock beside the
    // journal has some of them.
    QVERIFY(!runWith("all", 0).isEmpty());
    int n = 0;
    int seen = 0;
    for (const QByteArray& line : readElsewhere(report).split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() >= 4 && words.at(0) == kind.toUtf8() && words.at(3).endsWith(".journal") && ++seen == which) {
            n = words.at(1).toInt();
            break;
        }
    }
    QVERIFY2(n > 0, readElsewhere(report));
    QVERIFY(QDir(logs).removeRecursively() && QDir().mkpath(logs));
    QVERIFY(QDir(journals).removeRecursively());
    QVERIFY(!QFile::exists(database));

    const QString output = runWith(kind, n);
    QVERIFY2(readElsewhere(report).contains(".journal FAILED " + error.toUtf8()), readElsewhere(report));
    QCOMPARE(output.count("notice: "), 1);
    QVERIFY2(output.contains("notice: Cannot keep the run's journal"), qPrintable(output));

    const QStringList left = tcRunJournal::journalsIn(journals);
    QCOMPARE(left.size(), 1);
    const tcRunJournal::tsState state = tcRunJournal::read(left.first());
    QVERIFY(state.started && state.finished);
    QCOMPARE(state.summaryPlanned, summaryNoted);
    QCOMPARE(state.record.steps.size(), 2);
    QCOMPARE(state.record.steps.at(0).section, QString("Power On"));
    QCOMPARE(state.record.session.daughterCardInsertions, 3);
    QVERIFY(state.record.passed);

    QCOMPARE(startAfter(), 1);
    QCOMPARE(summaryLines().size(), 1);
    QCOMPARE(TestEnv::queriedElsewhere(database, "SELECT passed, count(*) FROM runs GROUP BY 1"),
             QStringList{"1\t1"});
}
