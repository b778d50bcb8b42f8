// The operator's id with a run of the panel: a station that requires a
// signed-in operator starts nothing without one, a badge's id goes into
// the run's row (read back by another process) and never into the status
// log, summary line or file names, and the idle sign-out waits for a run's
// end however long it takes.
#include "common/testenv.h"
#include "engine/engineharness.h"
#include "tcrunjournal.h"
#include "tcsettings.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

namespace {
const QString cNoOperator = "warning: No operator is signed in.\n\nScan your badge, then press \"Run Tests\" again.";
const QString cNobody = "Operator: nobody signed in";
constexpr int cSignOutWaitMs = 30000;


// Every file under `folder`, at any depth.
QStringList filesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// Ctrl+B, the badge, Return: key events through the application's filter.
void scanBadge(EngineHarness& h, const QString& badge)
{
    QLineEdit* field = h.lineEdit("workOrderLineEdit");
    QTest::keyClick(field, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClicks(field, badge);
    QTest::keyClick(field, Qt::Key_Return);
}

QLabel* operatorLabel(EngineHarness& h)
{
    return h.panel()->findChild<QLabel*>("operatorLabel");
}
} // namespace

class tst_OperatorRun : public QObject
{
    Q_OBJECT

private slots:
    void noOperatorNoRun_data();
    void noOperatorNoRun();
    void badgeGoesWithTheRun();
    void idleSignOutWaitsForTheRun();
    void badgeDuringRunIgnored();
};

void tst_OperatorRun::noOperatorNoRun_data()
{
    QTest::addColumn<QString>("iniLine");
    QTest::addColumn<bool>("refused");
    QTest::newRow("required") << "requireOperator=true" << true;
    QTest::newRow("required, as a number") << "requireOperator=1" << true;
    QTest::newRow("not required") << "requireOperator=false" << false;
    QTest::newRow("not set") << "" << false;
}

// Refused: the operator is told, and nothing of a run is made: no file, no
// row, no journal, no insertion counted, the panel ready again.
void tst_OperatorRun::noOperatorNoRun()
{
    QFETCH(QString, iniLine);
    QFETCH(bool, refused);
    EngineHarness h;
    {
        QFile ini(h.settingsFile());
        QVERIFY(ini.open(QIODevice::Append));
        ini.write(("\n[TestFixture]\n" + iniLine + "\n").toUtf8());
    }
    tcSettings::getSettings()->sync();
    const int mainCount = h.spin("mainBoardInsertionsSpinBox")->value();
    const QStringList journalsBefore = tcRunJournal::journalsIn(tcRunJournal::stationFolder());
    h.useSteps({h.scripted(ePass)});
    h.clickRun();

    const int ended = h.panel()->runsEnded();
    if (!refused) {
        QCOMPARE(ended, 1);
        QCOMPARE(h.answers().systemMessages(), QStringList());
        const QString file = QDir(h.logBase()).filePath("results.sqlite");
        QCOMPARE(TestEnv::queriedElsewhere(file, "SELECT '[' || operator_id || ']', retest_override FROM runs"),
                 QStringList{"[]\t0"});
        return;
    }
    QCOMPARE(ended, 0);
    QCOMPARE(h.answers().systemMessages(), QStringList{cNoOperator});
    QCOMPARE(filesUnder(h.logBase()), QStringList());
    QCOMPARE(tcRunJournal::journalsIn(tcRunJournal::stationFolder()), journalsBefore);
    QCOMPARE(h.spin("mainBoardInsertionsSpinBox")->value(), mainCount);
    QCOMPARE(h.statusText(), QString());
    QCOMPARE(h.button()->text(), QString("Run Tests"));
    QVERIFY(h.button()->isEnabled());
    QVERIFY(!h.panel()->isRunning());
}

void tst_OperatorRun::badgeGoesWithTheRun()
{
    EngineHarness h;
    TestEnv::setFixture("requireOperator", true);
    scanBadge(h, "OP:anna.k_2");
    QCOMPARE(operatorLabel(h)->text(), QString("Operator: anna.k_2"));
    QCOMPARE(h.lineEdit("workOrderLineEdit")->text(), EngineHarness::cWorkOrder);
    h.useSteps({h.scripted(ePass)});
    h.clickRun();
    QCOMPARE(h.panel()->runsEnded(), 1);
    QCOMPARE(h.panel()->lastRunRecord().operatorId, QString("anna.k_2"));
    const QString status = h.statusText();
    const QStringList files = h.filesInLogFolder();

    // The next operator's badge: the next run is theirs.
    scanBadge(h, "OP:bob");
    QCOMPARE(operatorLabel(h)->text(), QString("Operator: bob"));
    h.serialSpin()->setValue(58);
    h.clickRun();
    QCOMPARE(h.panel()->runsEnded(), 2);
    QCOMPARE(h.answers().systemMessages(), QStringList());

    const QString file = QDir(h.logBase()).filePath("results.sqlite");
    QCOMPARE(TestEnv::queriedElsewhere(file, "SELECT serial_number, operator_id, retest_override FROM runs"
                                             " ORDER BY serial_number"),
             (QStringList{"57\tanna.k_2\t0", "58\tbob\t0"}));
    // The operator is no part of the run's status log, summary line or names.
    QVERIFY2(!status.contains("anna"), qPrintable(status));
    QVERIFY2(!files.join(' ').contains("anna"), qPrintable(files.join(' ')));
    const QStringList lines = h.summaryLines();
    QCOMPARE(lines.size(), 2);
    for (const QString& line : lines) {
        QCOMPARE(line.count(','), 14);
        QVERIFY2(!line.contains("anna") && !line.contains("bob"), qPrintable(line));
    }
}

// The station's idle limit from its settings (a fraction of a minute here):
// a run five times as long keeps its operator all through, who is signed out
// only once the station is idle after it; then no run starts.
void tst_OperatorRun::idleSignOutWaitsForTheRun()
{
    EngineHarness h;
    constexpr int cIdleMs = 300;
    TestEnv::setFixture("requireOperator", true);
    TestEnv::setFixture("operatorIdleMinutes", cIdleMs / 60000.0);
    scanBadge(h, "OP:anna");
    QCOMPARE(operatorLabel(h)->text(), QString("Operator: anna"));

    QString shownDuringRun;
    tcWaitingStep* waiting = nullptr;
    QTimer runEnd;
    runEnd.setSingleShot(true);
    connect(&runEnd, &QTimer::timeout, this, [&] {
        shownDuringRun = operatorLabel(h)->text();
        waiting->release();
    });
    waiting = new tcWaitingStep(h.panel(), [&] { runEnd.start(cIdleMs * 5); });
    h.useSteps({waiting});
    h.clickRun();
    QCOMPARE(h.panel()->runsEnded(), 1);
    QCOMPARE(shownDuringRun, QString("Operator: anna"));
    QCOMPARE(operatorLabel(h)->text(), QString("Operator: anna"));
    QCOMPARE(h.panel()->lastRunRecord().operatorId, QString("anna"));

    QTRY_COMPARE_WITH_TIMEOUT(operatorLabel(h)->text(), cNobody, cSignOutWaitMs);
    h.serialSpin()->setValue(58);
    h.clickRun();
    QCOMPARE(h.panel()->runsEnded(), 1);
    QCOMPARE(h.answers().systemMessages(), QStringList{cNoOperator});
}

// The running test's record names who started it: a badge scanned while
// it runs is refused as a label is, and signs nobody in.
void tst_OperatorRun::badgeDuringRunIgnored()
{
    EngineHarness h;
    scanBadge(h, "OP:anna");
    QString shownDuringRun;
    tcWaitingStep* waiting = nullptr;
    waiting = new tcWaitingStep(h.panel(), [&] {
        scanBadge(h, "OP:bob");
        shownDuringRun = operatorLabel(h)->text();
        waiting->release();
    });
    h.useSteps({waiting});
    h.clickRun();
    QCOMPARE(h.panel()->runsEnded(), 1);
    QCOMPARE(shownDuringRun, QString("Operator: anna"));
    QCOMPARE(operatorLabel(h)->text(), QString("Operator: anna"));
    QCOMPARE(h.answers().systemMessages(),
             QStringList{"warning: The scanned badge was ignored: a test is running.\n\n"
                         "Scan it again when the test has finished."});
    QCOMPARE(TestEnv::queriedElsewhere(QDir(h.logBase()).filePath("results.sqlite"), "SELECT operator_id FROM runs"),
             QStringList{"anna"});
}

QTEST_MAIN(tst_OperatorRun)
#include "tst_operatorrun.moc"
