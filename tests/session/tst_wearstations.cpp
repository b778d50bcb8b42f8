// Two stations on one wear store: each a process of its own. Counts made on
// both are all kept; a board that the other station took to its limit, or
// counts that the other station holds, stop a run before it starts; no box
// is ever shown while this station holds the wear lock. A store that is not
// a file has its lock in the application's data folder, shared all the same;
// a viewer closed while its run starts takes nothing into the last run.
#include "common/dialoganswerer.h"
#include "common/testenv.h"
#include "controller/tctestfixturecontrolwidget.h"
#include "controller/tcviewercloseguard.h"
#include "freshhome.h"
#include "otherstation.h"
#include "sessionpanel.h"
#include "tcsettings.h"
#include <QDirIterator>
#include <QLockFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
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
const QString cViewerClosed = "ERR0-9 The viewer was closed during the test";
const QString cPortFailure = "ERR0-0 Error opening serial port";
// The run header of the valid session, whatever its time.
const QString cRunHeader("Beginning USB 3 Interface Board test \\([^)]+\\)\n\nSerial number: \\d+\n"
                         "Part number: 80-004410\n\nDaughter card serial number: 77\n"
                         "Daughter card part number: 80-004430\n\nMain board serial number: 1234\n"
                         "Main board part number: 80-004420\n");
// The main board of the valid session, and the daughter card the other
// station fits on it when it counts.
const QString cMainBoard = "1234";
const QString cOthersDaughterCard = "9";
constexpr int cTickMs = 20;

// Where the run is stopped, and what the other station does before that.
enum teEntry { eCheck, eCount, eClickBeforeCheck, eClickAfterCheck };
enum teOther { eHolds, eCountsToLimit };
// When the viewer is closed as a run starts.
enum teClosedAt { eAwaitingTheCounts, eAtAReplacementBox };

bool isRunHeader(const QString& text)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(cRunHeader)).match(text).hasMatch();
}

QPushButton* runButtonOf(QWidget* panel)
{
    return panel->findChild<QPushButton*>("runCancelButton");
}

QString fileText(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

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
    void storeThatIsNotAFileCountsUnderItsLock();
    void viewerClosedAsTheRunStarts_data();
    void viewerClosedAsTheRunStarts();

private:
    void storeCounts(const QVariantMap& counts);
    void makePanel();
    // Lets the other station act: take the lock, or count the main board
    // from 499 to its limit.
    bool letOtherAct(teOther other);
    bool enter(teEntry entry);
    QPushButton* runButton() { return runButtonOf(panel.get()); }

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
    panel->log(QString(), "left from the last run");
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
    // Refused by the check, the panes still show what they showed; refused
    // by the count, they show the header the run began with, and nothing of
    // the last run.
    if (entry == eClickAfterCheck)
        QVERIFY2(isRunHeader(panel->statusLogText()), qPrintable(panel->statusLogText()));
    else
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

// A store that is not a file (a registry) has its lock in the application's
// data folder, which a new station does not have yet: it is made, and the
// other station, a process of its own on the same kind of store, holds the
// same lock. The count waits for it, names it, and goes ahead once it is
// free.
void tst_WearStations::storeThatIsNotAFileCountsUnderItsLock()
{
    FreshHome home;
    QVERIFY(home.isValid());
    // One application, so one data folder, as two viewers of one host have.
    struct tsApplication
    {
        QString name = QCoreApplication::applicationName();
        ~tsApplication() { QCoreApplication::setApplicationName(name); }
    } restoreName;
    QCoreApplication::setApplicationName(OtherStation::application());
    tcSettings::setStoreWithoutFile();
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QVERIFY(dataFolder.startsWith(home.path()));
    QVERIFY(!QFileInfo::exists(dataFolder));
    QCOMPARE(tcWearCounter::tcLock::fileName(), dataFolder + "/settings.wear-lock");
    makePanel();
    fillValidSession(panel.get(), cLogFolder, cNoPort);

    OtherStation other(OtherStation::storeWithoutFile());
    QVERIFY2(other.hold(), qPrintable(other.output()));
    QVERIFY(lockHeldHere() == false);
    QString refusal;
    answerer->custom(cBusyBox, [&](QWidget* box) {
        refusal = DialogAnswerer::describe(box);
        qobject_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
    });
    QVERIFY(!panel->countInsertions());
    QVERIFY2(refusal.contains(QString::number(other.processId())), qPrintable(refusal));
    QVERIFY2(refusal.contains(OtherStation::application()), qPrintable(refusal));
    QCOMPARE(spinBox(panel.get(), cDaughterCardCountBox)->value(), 0);

    QVERIFY(other.release());
    QVERIFY(panel->countInsertions());
    QCOMPARE(spinBox(panel.get(), cMainBoardCountBox)->value(), 1);
    QCOMPARE(spinBox(panel.get(), cDaughterCardCountBox)->value(), 1);
    QCOMPARE(panel->insertionTable(), (QMap<QString, int>{{cMainBoard, 1}, {"77", 1}}));
    QCOMPARE(answerer->unexpected(), QStringList());
    // No lock beside a file that is not there: none in the working folder.
    for (const QString& file : filesUnder(env->path(QString())))
        QVERIFY2(!file.endsWith(".wear-lock"), qPrintable(file));
}

void tst_WearStations::viewerClosedAsTheRunStarts_data()
{
    QTest::addColumn<int>("closedAt");
    QTest::newRow("while the other station holds the counts: nothing recorded") << int(eAwaitingTheCounts);
    QTest::newRow("at the count's replacement box: recorded as this run") << int(eAtAReplacementBox);
}

// The viewer is closed while a run starts: while the panel waits for the
// counts another station holds, or while the count's replacement-soon box
// is up. Either way the stop is the starting run's, never the last run's:
// a start that has recorded nothing yet is given up without a trace, and
// one that has counted is recorded with the viewer's code. The viewer
// closes afterwards.
void tst_WearStations::viewerClosedAsTheRunStarts()
{
    QFETCH(int, closedAt);
    const bool awaiting = closedAt == eAwaitingTheCounts;
    // The daughter card reaches its replacement-soon count in the second run.
    storeCounts({{"77", 373}});
    QWidget window;
    auto* started = new tcTestFixtureControlWidget(nullptr, &window);
    new tcViewerCloseGuard(started);
    window.show();
    fillValidSession(started, cLogFolder, cNoPort);

    // The last run: its port does not open, so it ends at once, on record.
    answerer->button(cRelativeBox, QMessageBox::Ok);
    runButtonOf(started)->click();
    QCOMPARE(started->runsEnded(), 1);
    const tcRunRecord last = started->lastRunRecord();
    QCOMPARE(last.failures, QStringList{cPortFailure});
    const QStringList filesOfTheLastRun = filesUnder(env->path(cLogFolder));
    const QString lastStatusLog = fileText(last.statusLogFile);
    const QString lastSummary = fileText(last.summaryFile);
    QCOMPARE(lastSummary.count('\n'), 1);
    // Shown, the panel said the port it had stored is not there.
    answerer->clearSystemMessages();

    bool closed = false;
    QTimer closer;
    closer.setInterval(cTickMs);
    connect(&closer, &QTimer::timeout, [&] {
        if (started->isRunning() && !closed) {
            closed = true;
            window.close();
        }
    });
    bool otherActed = false;
    if (awaiting) {
        // The other station takes the counts after the pre-run check and
        // before the run's count; the viewer is closed while the count waits.
        lineEdit(started, "logPathLineEdit")->setText(cLogFolder);
        answerer->custom(cRelativeBox, [&](QWidget* box) {
            otherActed = otherStation->hold();
            closer.start();
            qobject_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
        });
    } else {
        answerer->custom(cDaughterSoon, [&](QWidget* box) {
            closed = true;
            window.close();
            qobject_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
        });
    }
    spinBox(started, cDeviceSerialBox)->setValue(4322);
    runButtonOf(started)->click();
    closer.stop();

    QVERIFY(closed);
    QVERIFY2(answerer->allAnswered(), qPrintable(answerer->seen().join(" ; ")));
    QCOMPARE(answerer->unexpected(), QStringList());
    QVERIFY2(answerer->systemMessages().isEmpty(), qPrintable(answerer->systemMessages().join(" ; ")));
    QVERIFY(!started->isRunning());
    QVERIFY(!started->isStopping());
    QCOMPARE(runButtonOf(started)->text(), QString("Run Tests"));
    QVERIFY(runButtonOf(started)->isEnabled());
    QVERIFY(lineEdit(started, "workOrderLineEdit")->isEnabled());
    // The last run's files are as it left them.
    QCOMPARE(fileText(last.statusLogFile), lastStatusLog);
    if (awaiting) {
        QVERIFY2(otherActed, qPrintable(otherStation->output()));
        QCOMPARE(started->runsEnded(), 1);
        QCOMPARE(started->lastRunRecord().runId, last.runId);
        QCOMPARE(started->lastRunRecord().failures, QStringList{cPortFailure});
        // No file, no journal, no summary line, no count.
        QCOMPARE(filesUnder(env->path(cLogFolder)), filesOfTheLastRun);
        QCOMPARE(fileText(last.summaryFile), lastSummary);
        QVERIFY(otherStation->release());
        QCOMPARE(TestEnv::storedElsewhere(env->settingsFile(), cInsertionsKey), cMainBoard + "=1\n77=374\n");
    } else {
        const tcRunRecord& closedRun = started->lastRunRecord();
        QCOMPARE(started->runsEnded(), 2);
        QVERIFY(closedRun.runId != last.runId);
        QCOMPARE(closedRun.failures, QStringList{cViewerClosed});
        QVERIFY(closedRun.steps.isEmpty());
        QVERIFY2(fileText(last.summaryFile).startsWith(lastSummary), qPrintable(fileText(last.summaryFile)));
        QCOMPARE(fileText(last.summaryFile).count('\n'), 2);
        QVERIFY(fileText(last.summaryFile).endsWith(closedRun.summaryRecord()));
        QCOMPARE(closedRun.summaryRecord().split(',').value(7), QString("ERR0-9 "));
        const QString status = fileText(closedRun.statusLogFile);
        QVERIFY2(isRunHeader(status.left(status.indexOf("\n\n+---") + 1)), qPrintable(status));
        QVERIFY(status.endsWith("\n\nFailures Detected:\n    " + cViewerClosed + "\n"));
        QCOMPARE(TestEnv::storedElsewhere(env->settingsFile(), cInsertionsKey), cMainBoard + "=1\n77=375\n");
    }
    // Once the start is over, the viewer closes.
    QTRY_VERIFY(!window.isVisible());
}

QTEST_MAIN(tst_WearStations)
#include "tst_wearstations.moc"
