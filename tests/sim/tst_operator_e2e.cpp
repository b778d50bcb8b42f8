// The operator's badge scanned by the scripted operator, as a person's
// scanner sends it, into a station that requires a signed-in operator.
#include "fixturerun.h"
#include "storedrows.h"
#include <QFile>
#include <QTest>

namespace {
// Both cases set this to true, so the station will not start a run until an operator has signed
// in.
const QString cRequireOperatorKey = "TestFixture/requireOperator";
// An answer in the operator-script format: when a dialog shows "No operator is signed in", press
// ok, so the scripted operator dismisses the refusal instead of scanning a badge.
const QString cNoOperatorAnswer = "on \"No operator is signed in\" ok\n";

// Reads a shipped operator script. An unreadable file gives an empty string, which then fails the
// contains check before any run starts.
QString shippedScript(const QString& name)
{
    QFile file(qEnvironmentVariable("FIXTURE_SOURCE_DIR") + "/sim/operator/" + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
} // namespace

class tst_OperatorE2E : public QObject
{
    Q_OBJECT
private slots:
    void badgeFromTheScript();
    void noBadgeNoRun();
};

void tst_OperatorE2E::badgeFromTheScript()
{
    FixtureRun run;
    run.settings.insert(cRequireOperatorKey, true);
    const QString script = shippedScript("badge.op");
    // The stored operator id checked below is this scanned text without its "OP:" prefix.
    QVERIFY(script.contains("scan OP:anna.k_2"));
    QVERIFY(run.start("healthy", script));
    QVERIFY2(run.exitCode == 0, run.errors.constData());
    QCOMPARE(run.records().size(), 1);
    QCOMPARE(run.records().first().size(), 15);
    QCOMPARE(storedRows(run.logs() + "/results.sqlite", "SELECT operator_id, retest_override FROM runs"),
             (QList<QStringList>{{"anna.k_2", "0"}}));
}

void tst_OperatorE2E::noBadgeNoRun()
{
    FixtureRun run;
    run.settings.insert(cRequireOperatorKey, true);
    QVERIFY(run.start("healthy", FixtureRun::healthyOperator(cNoOperatorAnswer)));
    // With no badge, the run never starts: exit code 2, the error names run 1, and neither a
    // summary record nor a results file is written.
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.errors.contains("operator: run 1 did not start"), run.errors.constData());
    QVERIFY(run.records().isEmpty());
    QVERIFY(!QFile::exists(run.logs() + "/results.sqlite"));
}

QTEST_MAIN(tst_OperatorE2E)
#include "tst_operator_e2e.moc"
