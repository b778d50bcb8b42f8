// Two stations on one wear store: each a process of its own. Counts made on
// both are all kept; a board that the other station took to its limit, or
// counts that the other station holds, stop a run before it starts; no box
// is ever shown while this station holds the wear lock.
#include "common/dialoganswerer.h"
#include "common/testenv.h"
#include "controller/tctestfixturecontrolwidget.h"
#include "otherstation.h"
#include "sessionpanel.h"
#include <QDirIterator>
#include <QLockFile>
#include <QPushButton>
#include <QSysInfo>
#include <QtTest>
#include <functional>
#include <memory>

using namespace session;

namespace {
const char* const cGroup = "TestFixture";
const QString cInsertionsKey = QString(cGroup) + "/insertions";
const QString cDaughterCardsKey = QString(cGroup) + "/daughterCards";
const QString cLogFolder = "logs";
const QString cNoPort = "/dev/no-such-wear-port";
const QString cRelativeBox = "Relative Log Files Base Path";
const QString cBusyBox = "Insertion Counts in Use";
const QString cMainMax = "Replace Main Board";
const QString cMainSoon = "Replace Main Board Soon";
const QString cDaughterSoon = "Replace Daughter Card Soon";
// The main board of the valid session, and the daughter card the other
// station fits on it when it counts.
const QString cMainBoard = "1234";
const QString cOthersDaughterCard = "9";
constexpr int cTickMs = 20;

// Where the run is stopped, and what the other station does before that.
enum teEntry { eCheck, eCount, eClickBeforeCheck, eClickAfterCheck };
enum teOther { eHolds, eCountsToLimit };

QStringList filesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// Whether this process holds the wear lock now, as its lock file says.
bool lockHeldHere()
{
    QLockFile lock(tcWearCounter::tcLock::fileName());
    qint64 pid = 0;
    QString host;
    QString application;
    return lock.getLockInfo(&pid, &host, &application) && pid == QCoreApplication::applicationPid();
}
} // namespace

class tst_WearStations : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void twoStationsCountingKeepEveryCount();
    void runRefusedByTheOtherStation_data();
    void runRefusedByTheOtherStation();
    void noBoxWhileTheLockIsHeld();

private:
    void storeCounts(const QVariantMap& counts);
    void makePanel();
    // Lets the other station act: take the lock, or count the main board
    // from 499 to its limit.
    bool letOtherAct(teOther other);
    bool enter(teEntry entry);
    QPushButton* runButton() { return panel->findChild<QPushButton*>("runCancelButton"); }

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<DialogAnswerer> answerer;
    std::unique_ptr<OtherStation> otherStation;
    std::unique_ptr<tcTestFixtureControlWidget> panel;
    QString savedCurrentDir;
};

void tst_WearStations::init()
{
    env = std::make_unique<TestEnv>();
    QVERIFY(env->isValid());
    QVERIFY(QDir(env->path(QString())).mkpath(cLogFolder));
    // A relative log path: its notice comes after the wear checks and
    // before the run's count, so the other station can act in between.
    savedCurrentDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(env->path(QString())));
    answerer = std::make_unique<DialogAnswerer>();
    otherStation = std::make_unique<OtherStation>(env->settingsFile());
}

void tst_WearStations::cleanup()
{
    panel.reset();
    otherStation.reset();
    answerer.reset();
    QDir::setCurrent(savedCurrentDir);
    env.reset();
}

void tst_WearStations::storeCounts(const QVariantMap& counts)
{
    QSettings store(env->settingsFile(), QSettings::IniFormat);
    store.setValue(cInsertionsKey, counts);
}

void tst_WearStations::makePanel()
{
    panel = std::make_unique<tcTestFixtureControlWidget>(nullptr);
}

bool tst_WearStations::letOtherAct(teOther other)
{
    if (other == eHolds)
        return otherStation->hold();
    return otherStation->count(1, cMainBoard, cOthersDaughterCard);
}

bool tst_WearStations::enter(teEntry entry)
{
    switch (entry) {
    case eCheck:
        return panel->validateSessionData();
    case eCount:
        return panel->countInsertions();
    default:
        runButton()->click();
        return panel->isRunning();
    }
}

// Both stations count one daughter card, each on its own main board, and
// the store had an entry of a board neither counts: every count and every
// entry is kept.
void tst_WearStations::twoStationsCountingKeepEveryCount()
{
    constexpr int cRuns = 200;
    storeCounts({{"7", 5}});
    OtherStation second(env->settingsFile());
    otherStation->startCounting(cRuns, "11", "30");
    second.startCounting(cRuns, "21", "30");
    QVERIFY2(otherStation->finished(), qPrintable(otherStation->output()));
    QVERIFY2(second.finished(), qPrintable(second.output()));

    QCOMPARE(TestEnv::storedElsewhere(env->settingsFile(), cInsertionsKey), QString("11=1\n21=1\n30=400\n7=5\n"));
    QCOMPARE(TestEnv::storedElsewhere(env->settingsFile(), cDaughterCardsKey), QString("11=30\n21=30\n"));
}

void tst_WearStations::runRefusedByTheOtherStation_data()
{
    QTest::addColumn<int>("other");
    QTest::addColumn<int>("entry");

    const QVector<QPair<teEntry, QString>> entries{{eCheck, "at the pre-run check"},
                                                   {eCount, "at the run's count"},
                                                   {eClickBeforeCheck, "Run Tests, refused by the check"},
                                                   {eClickAfterCheck, "Run Tests, refused by the count"}};
    for (const auto& entry : entries) {
        QTest::addRow("the other holds the counts; %s", qPrintable(entry.second)) << int(eHolds) << int(entry.first);
        QTest::addRow("the other took the main board to its limit; %s", qPrintable(entry.second))
            << int(eCountsToLimit) << int(entry.first);
    }
}

// The panel shows 499 (or no count at all) for its main board; the other
// station then holds the counts, or counts the board to 500. Whether it
// does so before the pre-run check or between the check and the run's
// count, the run does not start, and the operator is told why. While it
// waits for the lock the panel keeps serving its events.
void tst_WearStations::runRefusedByTheOtherStation()
{
    QFETCH(int, other);
    QFETCH(int, entry);
    const bool holds = other == eHolds;
    QString expectedCounts;
    if (!holds) {
        storeCounts({{cMainBoard, 499}});
        expectedCounts = cMainBoard + "=500\n" + cOthersDaughterCard + "=1\n";
        answerer->button(cMainSoon, QMessageBox::Ok);
    }
    makePanel();
    fillValidSession(panel.get(), cLogFolder, cNoPort);
    QCOMPARE(spinBox(panel.get(), cMainBoardCountBox)->value(), holds ? 0 : 499);

    QTimer ticker;
    int ticks = 0;
    int ticksAtBox = -1;
    connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    bool otherActed = false;
    if (entry == eClickAfterCheck) {
        answerer->custom(cRelativeBox, [&](QWidget* box) {
            otherActed = letOtherAct(teOther(other));
            // Only the ticks of the wait at the count matter here.
            ticks = 0;
            qobject_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
        });
    } else {
        otherActed = letOtherAct(teOther(other));
    }

    QString refusal;
    answerer->custom(holds ? cBusyBox : cMainMax, [&](QWidget* box) {
        ticksAtBox = ticks;
        refusal = DialogAnswerer::describe(box);
        qobject_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
    });
    const int runsBefore = panel->runsEnded();
    const QString statusBefore = panel->statusLogText();
    ticker.start(cTickMs);

    QVERIFY(!enter(teEntry(entry)));

    ticker.stop();
    QVERIFY2(otherActed, qPrintable(otherStation->output()));
    QVERIFY2(answerer->allAnswered(), qPrintable(answerer->seen().join(" ; ")));
    QCOMPARE(answerer->unexpected(), QStringList());
    QCOMPARE(answerer->systemMessages(), QStringList());
    if (holds) {
        QVERIFY2(refusal.contains(QSysInfo::machineHostName()), qPrintable(refusal));
        QVERIFY2(refusal.contains(OtherStation::application()), qPrintable(refusal));
        QVERIFY2(refusal.contains(QString::number(otherStation->processId())), qPrintable(refusal));
        QVERIFY2(ticksAtBox > 0, "the panel served no events while it waited for the lock");
    } else {
        QCOMPARE(refusal, cMainMax + " | Main board " + cMainBoard
                              + " has reached its maximum allowed insertions.\n\n"
                                "Please replace it and validate the new main board.");
        QCOMPARE(spinBox(panel.get(), cMainBoardCountBox)->value(), 500);
    }
    QCOMPARE(panel->runsEnded(), runsBefore);
    QVERIFY(runButton()->isEnabled());
    QCOMPARE(filesUnder(env->path(cLogFolder)), QStringList());
    // No run header either: the panes still show what they showed.
    QCOMPARE(panel->statusLogText(), statusBefore);
    QCOMPARE(TestEnv::storedElsewhere(env->settingsFile(), cInsertionsKey), expectedCounts);

    // Once the other station lets go, the count goes ahead.
    if (holds) {
        QVERIFY(otherStation->release());
        QVERIFY(panel->countInsertions());
        QCOMPARE(TestEnv::storedElsewhere(env->settingsFile(), cInsertionsKey), cMainBoard + "=1\n77=1\n");
    }
}

// Every wear box, at a count, at the pre-run check and at a serial-number
// change, comes after the lock is released: another station must never
// wait on this station's operator.
void tst_WearStations::noBoxWhileTheLockIsHeld()
{
    storeCounts({{"10", 449}, {"20", 374}, {"30", 500}});
    makePanel();
    spinBox(panel.get(), cMainBoardSerialBox)->setValue(10);
    spinBox(panel.get(), cDaughterCardSerialBox)->setValue(20);
    QCOMPARE(answerer->seen(), QStringList());

    QStringList boxes;
    const auto noteLock = [&](QWidget* box) {
        boxes << box->windowTitle() + (lockHeldHere() ? ": under the lock" : "");
        qobject_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
    };
    for (const QString& title : {cMainSoon, cDaughterSoon, cMainMax, cMainMax, cMainMax})
        answerer->custom(title, noteLock);

    QVERIFY(panel->countInsertions());
    spinBox(panel.get(), cMainBoardSerialBox)->setValue(30);
    QVERIFY(!panel->checkInsertionLimit(eMainBoard, false));
    QVERIFY(!panel->countInsertions());

    QCOMPARE(boxes, (QStringList{cMainSoon, cDaughterSoon, cMainMax, cMainMax, cMainMax}));
    QCOMPARE(answerer->unexpected(), QStringList());
}

QTEST_MAIN(tst_WearStations)
#include "tst_wearstations.moc"
