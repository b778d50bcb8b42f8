// Whole production runs that take the system's own long time-outs.
#include "fixturerun.h"
#include <QTest>

class tst_E2ESlow : public QObject
{
    Q_OBJECT
private slots:
    void boardNeverBoots();
    void boardLostMidScript_data();
    void boardLostMidScript();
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

void tst_E2ESlow::boardLostMidScript_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("console");
    QTest::newRow("reboots: boot log and login prompt again") << "reboot-mid-script" << "reboot: Restarting system";
    QTest::newRow("console lost: the terminal closes") << "lost-console" << "Is the green status LED on?";
}

// The script never reports: the listener waits out its 45 s and interrupts
// the script, the sequence goes on without a shell (no prompt, no halt),
// and the run leaves all its records, failed.
void tst_E2ESlow::boardLostMidScript()
{
    QFETCH(QString, scenario);
    QFETCH(QString, console);
    FixtureRun run;
    QVERIFY(run.start(scenario, FixtureRun::healthyOperator()));
    QVERIFY2(run.exitCode == 1, run.output + run.errors);

    const QString status = run.text("Connection-*.log");
    QVERIFY2(status.contains("* Is the green status LED on? [Yes]\n"), qPrintable(status));
    QVERIFY(status.contains("ERR0-1 Timed out waiting for device (regex: TESTFIXTURE)"));
    QVERIFY(!status.contains("FINISH"));
    QVERIFY(status.contains("| Test Set Summary: Failed\n"));
    QVERIFY(status.contains("Failures Detected:\n    ERR0-1 Timed out waiting for device (regex: TESTFIXTURE)\n"));
    QVERIFY(run.text("Console-*.log").contains(console));

    const QList<QStringList> records = run.records();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].size(), 15);
    QCOMPARE(records[0][4], QString("12"));
    QCOMPARE(records[0][6], QString("False"));
    QVERIFY2(records[0][7].startsWith("ERR0-1 "), qPrintable(records[0][7]));
}

QTEST_GUILESS_MAIN(tst_E2ESlow)
#include "tst_e2e_slow.moc"
