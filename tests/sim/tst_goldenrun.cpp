// A run whose board reports no measurements leaves the records it left
// before measurements existed: the same status log, console log, summary
// line and file names, byte for byte, with the times of day, the station's
// address and the date set aside. The boards, the operator and the records
// compared with are copies kept with this test (data/golden).
#include "fixturerun.h"
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {
const QString cGoldenDir = QStringLiteral("/tests/sim/data/golden/");
const QString cRunFolder = QStringLiteral("/01-02/WO 01-02-3");
const char* const cRunModeKey = "TestFixture/runMode";
const char* const cLimitsFileKey = "TestFixture/limitsFile";
// The run's JSON export is the one file a run has now that it had not.
const QRegularExpression cExportName("\\ARun-57-<stamp>\\.json\\z");

QString golden(const QString& name)
{
    return qEnvironmentVariable("FIXTURE_SOURCE_DIR") + cGoldenDir + name;
}

QByteArray bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<cannot read " + path.toUtf8() + ">");
}

// What differs from run to run whatever the fixture does: the start as the
// run header shows it, as the summary line writes it, and in file names;
// the summary file's day and station address.
QString normalised(QString text)
{
    static const QRegularExpression headerTime("\\([A-Za-z]+ [A-Za-z]+ \\d{1,2} \\d\\d:\\d\\d:\\d\\d \\d{4}\\)");
    static const QRegularExpression recordTime(",\\d{1,2}/\\d{1,2}/\\d{4} \\d{1,2}:\\d\\d:\\d\\d [AP]M,");
    static const QRegularExpression fileStamp("\\d{4}-\\d\\d-\\d\\d-\\d\\d-\\d\\d-\\d\\d");
    static const QRegularExpression summaryName("^(WO \\S+) \\d\\d-\\d\\d-\\d\\d [0-9A-F]*\\.log$",
                                                QRegularExpression::MultilineOption);
    text.replace(headerTime, "(<start>)");
    text.replace(recordTime, ",<start>,");
    text.replace(fileStamp, "<stamp>");
    text.replace(summaryName, "\\1 <day> <station>.log");
    return text;
}
// Where the shell's prompt falls against the echo of a command the fixture
// sends while the board is still printing (the power-off after the
// interrupt) is the board's timing, not the fixture's: every prompt is
// there, each byte else in its place.
const QString cShellPrompt = QStringLiteral("root@usb3board:/home/root/io_test_fixture# ");

QString withoutPrompts(QString text)
{
    return text.remove(cShellPrompt);
}
} // namespace

class tst_GoldenRun : public QObject
{
    Q_OBJECT
private slots:
    void sameRecordsAsBefore_data();
    void sameRecordsAsBefore();
};

void tst_GoldenRun::sameRecordsAsBefore_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("runMode");
    QTest::addColumn<bool>("withLimits");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("healthy, production, no limits file") << "healthy" << "production" << false << 0;
    QTest::newRow("healthy, simulation, a limits file") << "healthy" << "simulation" << true << 0;
    QTest::newRow("question answered Yes, engineering") << "respond-no-partialfail" << "engineering" << true << 0;
    QTest::newRow("FINISH:FAIL") << "finish-fail" << "simulation" << true << 1;
}

void tst_GoldenRun::sameRecordsAsBefore()
{
    QFETCH(QString, scenario);
    QFETCH(QString, runMode);
    QFETCH(bool, withLimits);
    QFETCH(int, exitCode);

    FixtureRun run;
    run.settings.insert(cRunModeKey, runMode);
    if (withLimits)
        run.settings.insert(cLimitsFileKey, golden("limits.csv"));
    const QString operatorScript = QString::fromUtf8(bytes(golden("operator.op")));
    QVERIFY(run.start(golden(scenario + "/board.scn"), operatorScript));
    QVERIFY2(run.exitCode == exitCode, run.output.constData());

    const QString folder = run.logs() + cRunFolder;
    QStringList names = QDir(folder).entryList(QDir::Files);
    for (QString& name : names)
        name = normalised(name);
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const QString& name) { return cExportName.match(name).hasMatch(); }),
                names.end());
    QCOMPARE(names.join('\n'), normalised(QString::fromUtf8(bytes(golden(scenario + "/files.txt"))).trimmed()));

    const QString before = normalised(QString::fromUtf8(bytes(golden(scenario + "/status.log"))));
    // Only the start is set aside, and it is.
    QCOMPARE(before.count("<start>"), 1);
    QCOMPARE(normalised(QString::fromUtf8(bytes(run.files("Connection-*.log").value(0)))), before);
    const QString console = QString::fromUtf8(bytes(run.files("Console-*.log").value(0)));
    const QString consoleBefore = QString::fromUtf8(bytes(golden(scenario + "/console.log")));
    QCOMPARE(console.count(cShellPrompt), consoleBefore.count(cShellPrompt));
    QCOMPARE(withoutPrompts(console), withoutPrompts(consoleBefore));
    QCOMPARE(normalised(QString::fromUtf8(bytes(run.files("WO *.log").value(0)))),
             normalised(QString::fromUtf8(bytes(golden(scenario + "/summary.csv")))));
}

QTEST_MAIN(tst_GoldenRun)
#include "tst_goldenrun.moc"
