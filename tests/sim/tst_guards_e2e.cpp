// The work order of a device's label against the panel's, and a board at
// its retest limit, through the real viewer, plug-in, simulated board and
// scripted operator.
#include "fixturerun.h"
#include "common/testenv.h"
#include "records/recordsample.h"
#include "tcresultsstore.h"
#include <QDir>
#include <QDirIterator>
#include <QNetworkInterface>
#include <QProcess>
#include <QSettings>
#include <QTest>

namespace {
const QString cQuestionStart = "The device label says work order";
const QString cTypedOrderLine = "work-order 1-2-3\n";
const QString cInsertionsKey = "TestFixture/insertions";
const QString cPassword = "bench 4 supervisor";
// Limit on waiting for the password tool, in milliseconds; past it passwordHash returns an empty
// string and the test stops at its isEmpty check.
constexpr int cToolMs = 30000;

QString thisStation()
{
    // Takes the hardware address of the first non-loopback interface in the order allInterfaces
    // lists them, colons removed (AA:BB:CC… becomes AABBCC…), so the seeded records name the same
    // station as the run; empty when only loopback exists.
    for (const QNetworkInterface& netInterface : QNetworkInterface::allInterfaces()) {
        if (!netInterface.flags().testFlag(QNetworkInterface::IsLoopBack))
            return netInterface.hardwareAddress().remove(':');
    }
    return QString();
}

// The stored form of the password, as the station's administrator makes it.
QString passwordHash(const QString& password)
{
    QProcess tool;
    // The tool reads the password on standard input; closing the write channel marks its end so
    // the tool can finish.
    tool.start(qEnvironmentVariable("FIXTURE_BIN_DIR") + "/fixture-password", QStringList());
    tool.write((password + "\n").toUtf8());
    tool.closeWriteChannel();
    if (!tool.waitForFinished(cToolMs))
        return QString();
    // Only the line starting "debugPasswordHash=" counts; everything after its first '=' is
    // returned, and an empty string means timeout or no such line.
    for (const QString& line : QString::fromUtf8(tool.readAllStandardOutput()).split('\n')) {
        if (line.startsWith("debugPasswordHash="))
            return line.section('=', 1);
    }
    return QString();
}

// Two failed runs of the shipped script's device (57) at this station.
bool seedFailures(const QString& file)
{
    tcResultsStore store(file);
    // The two end times fall 60 s and 120 s after each start, so ORDER BY end_time gives a fixed
    // order; any store result other than eStored fails the seeding.
    for (int i = 0; i < 2; ++i) {
        tcRunRecord record = sampleRunRecord(57, false, {"ERR250-2 HDMI output error"});
        record.session.partNumber = "80-004410";
        record.session.station = thisStation();
        record.endTime = record.startTime.addSecs(60 * (i + 1));
        if (store.store(record) != tcResultsStore::eStored)
            return false;
    }
    return true;
}

// Every file under `folder`, however deep.
QStringList filesUnder(const QString& folder)
{
    QStringList found;
    // Hidden is included so dot files also count against a run that must leave nothing.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

// The shipped script with the work order typed as `typed`, and the answer
// to the work order question first.
QString operatorTyping(const QString& typed, const QString& answer)
{
    // The answer rule goes into the shipped operator script, then its typed work order line is
    // swapped; if cTypedOrderLine is not found, nothing changes, which otherOrderNoStopsTheRun
    // checks.
    QString text = FixtureRun::healthyOperator("on \"" + cQuestionStart + "\" " + answer + "\n");
    text.replace(cTypedOrderLine, "work-order " + typed + "\n");
    return text;
}
} // namespace

class tst_GuardsE2E : public QObject
{
    Q_OBJECT
private slots:
    void otherOrderNoStopsTheRun();
    void otherOrderYesTestsUnderTheTypedOne();
    void sameOrderIsNotAsked_data();
    void sameOrderIsNotAsked();
    void retestLimitWithTheSupervisorsWord_data();
    void retestLimitWithTheSupervisorsWord();
};

void tst_GuardsE2E::otherOrderNoStopsTheRun()
{
    FixtureRun run;
    const QString script = operatorTyping("1-2-4", "no");
    QVERIFY(script.contains("work-order 1-2-4\n"));
    QVERIFY(run.start("healthy", script));
    // Exit code 2 is the stopped run, as in the refused retest rows.
    QVERIFY2(run.exitCode == 2, run.output + run.errors);
    QVERIFY2(run.output.contains("operator: \"Work Order | The device label says work order 01-02-3; the panel says "
                                 "01-02-4. Test under 01-02-4?\" -> no\n"),
             run.output);
    QVERIFY2(run.errors.contains("operator: run 1 did not start"), run.errors);
    // Nothing of the run: no log file, record, results file or journal, no count.
    QCOMPARE(filesUnder(run.logs()), QStringList());
    // An empty data folder and an empty insertions map show the refusal came before anything was
    // written or counted.
    QCOMPARE(filesUnder(run.dataFolder()), QStringList());
    const QSettings store(run.settingsFile(), QSettings::IniFormat);
    QVERIFY2(store.value(cInsertionsKey).toMap().isEmpty(), qPrintable(run.settingsFile()));
}

void tst_GuardsE2E::otherOrderYesTestsUnderTheTypedOne()
{
    FixtureRun run;
    QVERIFY(run.start("healthy", operatorTyping("1-2-4", "yes")));
    QVERIFY2(run.exitCode == 0, run.output + run.errors);
    QVERIFY(run.output.contains("Test under 01-02-4?\" -> yes\n"));
    const QList<QStringList> records = run.records();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0][6], QString("True"));
    QCOMPARE(records[0][9], QString("01-02-4"));
    // The summary file is named after the typed order, not the label's.
    QCOMPARE(run.files("WO 01-02-4*.log").size(), 1);
}

void tst_GuardsE2E::sameOrderIsNotAsked_data()
{
    QTest::addColumn<QString>("typed");
    // The label says 01-02-3: the same order however it is typed.
    QTest::newRow("unpadded") << "1-2-3";
    QTest::newRow("padded") << "01-02-3";
}

void tst_GuardsE2E::sameOrderIsNotAsked()
{
    QFETCH(QString, typed);
    FixtureRun run;
    // Asked, the answer would stop the run.
    QVERIFY(run.start("healthy", operatorTyping(typed, "no")));
    QVERIFY2(run.exitCode == 0, run.output + run.errors);
    // Since the answer given would be no, a finished run and no question text together prove the
    // question never came.
    QVERIFY(!run.output.contains(cQuestionStart.toUtf8()));
    const QList<QStringList> records = run.records();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0][9], QString("01-02-3"));
}

void tst_GuardsE2E::retestLimitWithTheSupervisorsWord_data()
{
    QTest::addColumn<QString>("answers");
    QTest::addColumn<bool>("runs");
    // Refusing ends the run before it starts; no override is stored and no record is written.
    QTest::newRow("refused") << "on \"Retest Limit\" no\n" << false;
    QTest::newRow("right password") << "on \"Retest Limit\" yes\non \"Supervisor Override\" type \"" + cPassword
                                           + "\"\n"
                                    << true;
    // A wrong password is acknowledged at its error message and the run does not start, as when
    // refused.
    QTest::newRow("wrong password") << "on \"Retest Limit\" yes\non \"Supervisor Override\" type \"bench 4\"\n"
                                           "on \"The password was incorrect\" ok\n"
                                    << false;
}

// The results file holds two failed runs of the board at this station; the
// limit is two.
void tst_GuardsE2E::retestLimitWithTheSupervisorsWord()
{
    QFETCH(QString, answers);
    QFETCH(bool, runs);
    // The results database lives in a temporary folder that is removed when the test ends.
    QTemporaryDir shared;
    const QString results = shared.filePath("results.sqlite");
    QVERIFY(seedFailures(results));
    const QString hash = passwordHash(cPassword);
    QVERIFY(!hash.isEmpty());
    FixtureRun run;
    run.resultsDatabase = results;
    // The limit equals the two seeded failures, so every row meets the Retest Limit question.
    run.settings.insert("TestFixture/maxFailedRuns", 2);
    run.settings.insert("TestFixture/debugPasswordHash", hash);
    QVERIFY(run.start("healthy", FixtureRun::healthyOperator(answers)));
    QVERIFY2(run.exitCode == (runs ? 0 : 2), run.output + run.errors);
    QVERIFY2(run.output.contains("operator: \"Retest Limit | Device 80-004410 serial number 57 has failed 2 runs on "
                                 "this station; the limit is 2.\nThe last failure: ERR250-2 HDMI output error, "),
             run.output);
    // The seeded runs store 0; only a run let through by the supervisor's password adds a third
    // row, with 1. A stopped run adds no row.
    const QStringList stored = TestEnv::queriedElsewhere(results, "SELECT retest_override FROM runs ORDER BY end_time");
    QCOMPARE(stored, runs ? QStringList({"0", "0", "1"}) : QStringList({"0", "0"}));
    QCOMPARE(run.records().size(), runs ? 1 : 0);
}

QTEST_MAIN(tst_GuardsE2E)
#include "tst_guards_e2e.moc"
