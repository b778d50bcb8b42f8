// A run killed at any point is recorded at the next start, once: in the
// summary file and in the results database, both read back by another
// process. The run goes in a process of its own that is killed (SIGKILL) at
// a chosen point; the start is another process again.
#include "common/testenv.h"
#include "tcrunjournal.h"
#include "tcrunrecovery.h"
#include <QDir>
#include <QProcess>
#include <QTest>

namespace {
constexpr int cProcessWaitMs = 30000;
const char* const cInterrupted = "ERR0-10 The run was interrupted: the viewer ended before the run did";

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
    void summaryLineFoundWhateverItsLineEnd_data();
    void summaryLineFoundWhateverItsLineEnd();

private:
    // Starts a run that stops at `point` and waits there; null on failure.
    std::unique_ptr<QProcess> runTo(const QString& point);
    // A start after the run, in a process of its own: the runs it recorded.
    int startAfter();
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

std::unique_ptr<QProcess> tst_RunRecovery::runTo(const QString& point)
{
    auto process = std::make_unique<QProcess>();
    process->start(helper(), {"run", logs, journals, database, point});
    if (!process->waitForReadyRead(cProcessWaitMs))
        return nullptr;
    if (process->readLine().trimmed() != "at " + point.toUtf8())
        return nullptr;
    return process;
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
    QTest::addColumn<int>("recordedAtStart");
    QTest::addColumn<QString>("codes");      // the summary line's failure codes
    QTest::addColumn<QStringList>("failures");  // the database's failure codes
    QTest::addColumn<int>("stepsKnown");     // -1: the run was not interrupted
    QTest::newRow("before the first step") << "before-first-step" << 1 << "ERR0-10 " << QStringList{"ERR0-10"} << 0;
    QTest::newRow("mid-step") << "mid-step" << 1 << "ERR0-10 " << QStringList{"ERR0-10"} << 1;
    QTest::newRow("after the log rewrite") << "after-log-rewrite" << 1 << "ERR260-1 ERR0-10 "
                                           << QStringList{"ERR260-1", "ERR0-10"} << 2;
    QTest::newRow("after the summary, before the database") << "after-summary" << 1 << "ERR260-1 "
                                                            << QStringList{"ERR260-1"} << -1;
    QTest::newRow("after the database write") << "after-database" << 0 << "ERR260-1 " << QStringList{"ERR260-1"}
                                              << -1;
    QTest::newRow("run complete") << "complete" << 0 << "ERR260-1 " << QStringList{"ERR260-1"} << -1;
}

void tst_RunRecovery::killedRunRecordedOnce()
{
    QFETCH(QString, point);
    QFETCH(int, recordedAtStart);
    QFETCH(QString, codes);
    QFETCH(QStringList, failures);
    QFETCH(int, stepsKnown);
    std::unique_ptr<QProcess> run = runTo(point);
    QVERIFY(run);
    run->kill();
    QVERIFY(run->waitForFinished(cProcessWaitMs));

    QCOMPARE(startAfter(), recordedAtStart);
    // A second start finds nothing left to record.
    QCOMPARE(startAfter(), 0);

    const QStringList lines = summaryLines();
    QCOMPARE(lines.size(), 1);
    const QStringList fields = lines.first().split(',');
    QCOMPARE(fields.size(), tnSummaryFormat::cColumnCount);
    QCOMPARE(fields.at(2), QString("57"));
    QCOMPARE(fields.at(6), QString("False"));
    QCOMPARE(fields.at(7), codes);
    QCOMPARE(fields.at(8), QString("12/13/2026 10:20:30 AM"));
    QCOMPARE(fields.at(11), QString("3"));

    QCOMPARE(TestEnv::queriedElsewhere(database, "SELECT serial_number, passed, failure_codes FROM runs"),
             QStringList{"57\t0\t" + codes.trimmed()});
    QCOMPARE(TestEnv::queriedElsewhere(database, "SELECT code FROM failures ORDER BY position"), failures);
    QCOMPARE(TestEnv::queriedElsewhere(database, "SELECT count(*) FROM steps"),
             QStringList{QString::number(stepsKnown < 0 ? 2 : stepsKnown)});

    const QString status = QString::fromUtf8(readElsewhere(logs + "/Connection-57-2026-12-13-10-20-30.log"));
    QCOMPARE(status.count(cInterrupted), stepsKnown < 0 ? 0 : 1);
    if (stepsKnown >= 0) {
        // The log shows what was shown, then how the run ended.
        QVERIFY2(status.startsWith(point == "after-log-rewrite" ? "the status pane\n" : "Beginning USB 3"),
                 qPrintable(status));
        QVERIFY2(status.endsWith(QString("\n%1\nSteps recorded before the interruption: %2\n")
                                     .arg(cInterrupted)
                                     .arg(stepsKnown)
                                 + (stepsKnown > 0 ? "    1. Power On: Pass\n" : "")
                                 + (stepsKnown > 1 ? "    2. Status LED: Fail\n" : "")),
                 qPrintable(status));
    }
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

void tst_RunRecovery::summaryLineFoundWhateverItsLineEnd_data()
{
    QTest::addColumn<QByteArray>("before");  // the file before the append
    QTest::addColumn<QByteArray>("after");   // the file after it
    QTest::addColumn<bool>("holds");
    const QByteArray earlier = "\"Test Fixture\",\"a\",\"1\"";
    const QByteArray line = "\"Test Fixture\",\"b\",\"2\"";
    QTest::newRow("line feeds") << earlier + "\n" << earlier + "\n" + line + "\n" << true;
    // A station whose platform ends text lines with a carriage return too.
    QTest::newRow("carriage returns") << earlier + "\r\n" << earlier + "\r\n" + line + "\r\n" << true;
    QTest::newRow("after a cut line") << earlier << earlier + "\r\n" + line + "\r\n" << true;
    QTest::newRow("first in the file") << QByteArray() << line + "\r\n" << true;
    QTest::newRow("not appended") << earlier + "\r\n" << earlier + "\r\n" << false;
    QTest::newRow("cut by the kill") << earlier + "\r\n" << earlier + "\r\n" + line.left(10) << false;
    QTest::newRow("another line") << earlier + "\r\n" << earlier + "\r\n" + earlier + "\r\n" << false;
}

// A start finds the summary line the run appended, so it does not append it
// again, whatever line end the summary file's platform gave it.
void tst_RunRecovery::summaryLineFoundWhateverItsLineEnd()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(bool, holds);
    const QString file = logs + "/summary.log";
    QFile summary(file);
    QVERIFY(summary.open(QIODevice::WriteOnly));
    QCOMPARE(summary.write(after), qint64(after.size()));
    summary.close();
    const QString line = "\"Test Fixture\",\"b\",\"2\"\n";
    QCOMPARE(tcRunRecovery::summaryHolds(file, before.size(), line), holds);
}

QTEST_GUILESS_MAIN(tst_RunRecovery)
#include "tst_runrecovery.moc"
