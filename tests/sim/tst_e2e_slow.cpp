// Whole production runs that take the system's own long time-outs. A board
// lost or restarted in the middle of its script no longer does: those runs
// end at once and are held in tst_e2e.
#include "fixturerun.h"
#include <QTest>

class tst_E2ESlow : public QObject
{
    Q_OBJECT
private slots:
    void boardNeverBoots();
};

// No "login:" within the 35 s boot wait: fatal, the run ends after the
// boot step, no shutdown (the board never came up), record False.
void tst_E2ESlow::boardNeverBoots()
{
    FixtureRun run;
    QVERIFY(run.start("never-boots", FixtureRun::healthyOperator()));
    QVERIFY2(run.exitCode == 1, run.output + run.errors);

    const QString status = run.text("Connection-*.log");
    QVERIFY(status.contains("* Waiting up to 35 seconds for Linux to boot.\n----> Fail\n"));
    QVERIFY(!status.contains("ARM Test Script"));
    QVERIFY(!status.contains("Shut down"));
    QVERIFY(status.endsWith("Failures Detected:\n    ERR0-1 Timed out waiting for Linux to boot (regex: login:)\n"));
    const QString console = run.text("Console-*.log");
    QVERIFY(console.contains("Starting kernel ...\n"));
    QVERIFY(!console.contains("login:"));

    const QList<QStringList> records = run.records();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].size(), 15);
    QCOMPARE(records[0][4], QString());
    QCOMPARE(records[0][6], QString("False"));
    QCOMPARE(records[0][7], QString("ERR0-1 "));
}

QTEST_GUILESS_MAIN(tst_E2ESlow)
#include "tst_e2e_slow.moc"
