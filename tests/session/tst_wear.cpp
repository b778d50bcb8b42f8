// Fixture wear: insertion counts shown on a serial-number change, counted
// per run, the replacement warnings and the refusal at the maximum, and the
// counts reaching the store after every run.
#include "common/dialoganswerer.h"
#include "common/testenv.h"
#include "controller/tctestfixturecontrolwidget.h"
#include "sessionpanel.h"
#include "tcsettings.h"
#include <QLockFile>
#include <QtTest>
#include <future>
#include <thread>
#include <memory>

using namespace session;

namespace {
const char* const cGroup = "TestFixture";
const char* const cInsertionsKey = "insertions";
const char* const cDaughterCardsKey = "daughterCards";
const QString cMainSoon = "Replace Main Board Soon";
const QString cDaughterSoon = "Replace Daughter Card Soon";
const QString cMainMax = "Replace Main Board";
const QString cDaughterMax = "Replace Daughter Card";

QVariantMap countsMap(const QMap<QString, int>& counts)
{
    QVariantMap map;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}
} // namespace

class tst_Wear : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void capitalize_data();
    void capitalize();
    void serialNumberChange_data();
    void serialNumberChange();
    void countsAcrossRuns();
    void refusedAtMaximum();
    void equalSerialNumbersShareOneCounter();
    void countsReachStoreWithoutShutdown();
    void twoPanelsOnOneStoreKeepEveryCount();
    void aCountWaitsForAnotherViewersCount();
    void lockThatCannotBeMadeIsNotAnotherStation();

private:
    void storeCounts(const QMap<QString, int>& counts);
    void makePanel();
    // One run's count with these fixture boards; returns the titles of the
    // boxes it showed, each answered Ok.
    QStringList countRun(int mainBoard, int daughterCard);
    QStringList takeSeenTitles();
    int shown(const QString& countBox) { return spinBox(panel.get(), countBox)->value(); }

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<DialogAnswerer> answerer;
    std::unique_ptr<tcTestFixtureControlWidget> panel;
    int seenSoFar = 0;
};

void tst_Wear::init()
{
    env = std::make_unique<TestEnv>();
    QVERIFY(env->isValid());
    answerer = std::make_unique<DialogAnswerer>();
    seenSoFar = 0;
}

void tst_Wear::cleanup()
{
    panel.reset();
    answerer.reset();
    env.reset();
}

void tst_Wear::storeCounts(const QMap<QString, int>& counts)
{
    QSettings store(env->settingsFile(), QSettings::IniFormat);
    store.beginGroup(cGroup);
    store.setValue(cInsertionsKey, countsMap(counts));
    store.endGroup();
}

void tst_Wear::makePanel()
{
    panel = std::make_unique<tcTestFixtureControlWidget>(nullptr);
}

QStringList tst_Wear::takeSeenTitles()
{
    QStringList titles;
    const QStringList seen = answerer->seen();
    for (int i = seenSoFar; i < seen.size(); ++i)
        titles << seen.at(i).section(" | ", 0, 0);
    seenSoFar = seen.size();
    return titles;
}

QStringList tst_Wear::countRun(int mainBoard, int daughterCard)
{
    // The wear boxes only inform: acknowledge as many as one run can show.
    constexpr int cMostBoxesPerRun = 4;
    while (answerer->pending() < cMostBoxesPerRun)
        answerer->button("Replace", QMessageBox::Ok);
    spinBox(panel.get(), cMainBoardSerialBox)->setValue(mainBoard);
    spinBox(panel.get(), cDaughterCardSerialBox)->setValue(daughterCard);
    panel->countInsertions();
    return takeSeenTitles();
}

void tst_Wear::capitalize_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("words");
    QTest::newRow("main board") << "main board" << "Main board" << "Main Board";
    QTest::newRow("daughter card") << "daughter card" << "Daughter card" << "Daughter Card";
    QTest::newRow("empty") << "" << "" << "";
    QTest::newRow("double blank kept") << "a  b" << "A  b" << "A  B";
    QTest::newRow("leading blank") << " x" << " x" << " X";
}

void tst_Wear::capitalize()
{
    QFETCH(QString, text);
    QFETCH(QString, first);
    QFETCH(QString, words);
    QCOMPARE(tcTestFixtureControlWidget::capitalizeFirst(text), first);
    QCOMPARE(tcTestFixtureControlWidget::capitalizeWords(text), words);
}

// Entering a board's serial number shows its stored count and warns at once
// when it is worn; the counters of unknown boards read 0 silently.
void tst_Wear::serialNumberChange_data()
{
    QTest::addColumn<QString>("serialBox");
    QTest::addColumn<QString>("countBox");
    QTest::addColumn<int>("serial");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("shownCount");
    QTest::addColumn<QString>("box");

    const QString main = cMainBoardSerialBox;
    const QString daughter = cDaughterCardSerialBox;
    const QString mainCount = cMainBoardCountBox;
    const QString daughterCount = cDaughterCardCountBox;
    QTest::newRow("main board unknown") << main << mainCount << 99 << -1 << 0 << QString();
    QTest::newRow("main board fresh") << main << mainCount << 1234 << 449 << 449 << QString();
    QTest::newRow("main board at 90%")
        << main << mainCount << 1234 << 450 << 450
        << cMainSoon + " | Main board 1234 has reached 90% of its maximum allowed insertions.\n\n"
                       "It will require replacement soon.";
    QTest::newRow("main board above 90%") << main << mainCount << 1234 << 460 << 460 << cMainSoon;
    QTest::newRow("main board worn out")
        << main << mainCount << 1234 << 500 << 500
        << cMainMax + " | Main board 1234 has reached its maximum allowed insertions.\n\n"
                      "Please replace it and validate the new main board.";
    QTest::newRow("daughter card below 75%") << daughter << daughterCount << 77 << 374 << 374 << QString();
    QTest::newRow("daughter card at 75%")
        << daughter << daughterCount << 77 << 375 << 375
        << cDaughterSoon + " | Daughter card 77 has reached 75% of its maximum allowed insertions.\n\n"
                           "It will require replacement soon.";
    QTest::newRow("daughter card worn out")
        << daughter << daughterCount << 77 << 700 << 700
        << cDaughterMax + " | Daughter card 77 has reached its maximum allowed insertions.\n\n"
                         "Please replace it and validate the new daughter card.";
}

void tst_Wear::serialNumberChange()
{
    QFETCH(QString, serialBox);
    QFETCH(QString, countBox);
    QFETCH(int, serial);
    QFETCH(int, stored);
    QFETCH(int, shownCount);
    QFETCH(QString, box);

    if (stored >= 0)
        storeCounts({{QString::number(serial), stored}});
    makePanel();
    spinBox(panel.get(), countBox)->setValue(123); // a previous board's count
    if (!box.isEmpty())
        answerer->button(box.section(" | ", 0, 0), QMessageBox::Ok);

    spinBox(panel.get(), serialBox)->setValue(serial);

    QCOMPARE(shown(countBox), shownCount);
    QVERIFY(answerer->allAnswered());
    QCOMPARE(answerer->unexpected(), QStringList());
    if (box.isEmpty())
        QCOMPARE(answerer->seen(), QStringList());
    else if (box.contains(" | "))
        QCOMPARE(answerer->seen(), QStringList{box});
    else
        QCOMPARE(takeSeenTitles(), QStringList{box});
}

// The daughter card gains one insertion per run; the main board only when
// its daughter card differs from the one of its previous run. The soon
// warnings come only in the run that reaches their count exactly.
void tst_Wear::countsAcrossRuns()
{
    storeCounts({{"10", 448}, {"20", 373}});
    makePanel();
    takeSeenTitles();

    QCOMPARE(countRun(10, 20), QStringList());
    QCOMPARE(shown(cMainBoardCountBox), 449);
    QCOMPARE(shown(cDaughterCardCountBox), 374);

    QCOMPARE(countRun(10, 20), QStringList{cDaughterSoon});
    QCOMPARE(shown(cMainBoardCountBox), 449);
    QCOMPARE(shown(cDaughterCardCountBox), 375);

    // A new daughter card: the main board is counted and reaches 450.
    QCOMPARE(countRun(10, 21), QStringList{cMainSoon});
    QCOMPARE(shown(cMainBoardCountBox), 450);
    QCOMPARE(shown(cDaughterCardCountBox), 1);

    // Back to the old card: its serial-number change warns (at or above),
    // the run itself stays silent since neither count is exactly due.
    QCOMPARE(countRun(10, 20), QStringList{cDaughterSoon});
    QCOMPARE(shown(cMainBoardCountBox), 451);
    QCOMPARE(shown(cDaughterCardCountBox), 376);

    QCOMPARE(panel->insertionTable(), (QMap<QString, int>{{"10", 451}, {"20", 376}, {"21", 1}}));
    QCOMPARE(panel->daughterCardTable(), (QMap<QString, int>{{"10", 20}}));
    QCOMPARE(answerer->unexpected(), QStringList());
}

// A main board at 499 may run once more; the run takes it to 500 and the
// next pre-run check refuses it.
void tst_Wear::refusedAtMaximum()
{
    storeCounts({{"10", 499}});
    makePanel();
    answerer->button(cMainSoon, QMessageBox::Ok);
    spinBox(panel.get(), cMainBoardSerialBox)->setValue(10);
    QCOMPARE(takeSeenTitles(), QStringList{cMainSoon});
    QVERIFY(panel->checkInsertionLimit(eMainBoard, false));
    QCOMPARE(takeSeenTitles(), QStringList());

    QCOMPARE(countRun(10, 30), QStringList());
    QCOMPARE(shown(cMainBoardCountBox), 500);

    answerer->button(cMainMax, QMessageBox::Ok);
    QVERIFY(!panel->checkInsertionLimit(eMainBoard, false));
    QCOMPARE(takeSeenTitles(), QStringList{cMainMax});
}

// Main boards and daughter cards share one table: equal serial numbers are
// one counter, and the daughter card's count is written last.
void tst_Wear::equalSerialNumbersShareOneCounter()
{
    storeCounts({{"7", 10}});
    makePanel();
    QCOMPARE(countRun(7, 7), QStringList());
    QCOMPARE(panel->insertionTable().value("7"), 11);

    QCOMPARE(countRun(7, 7), QStringList());
    QCOMPARE(shown(cMainBoardCountBox), 11);
    QCOMPARE(shown(cDaughterCardCountBox), 12);
    QCOMPARE(panel->insertionTable().value("7"), 12);
}

// A host that is killed never destroys the panel; every run's count must
// already be in the store file.
void tst_Wear::countsReachStoreWithoutShutdown()
{
    makePanel();
    countRun(5, 6);
    countRun(5, 6);

    // Read by another process: what is on disk, not what this one holds.
    const QString group = QString(cGroup) + "/";
    QCOMPARE(TestEnv::storedElsewhere(env->settingsFile(), group + cInsertionsKey), QString("5=1\n6=2\n"));
    QCOMPARE(TestEnv::storedElsewhere(env->settingsFile(), group + cDaughterCardsKey), QString("5=6\n"));
    QSettings reread(env->settingsFile(), QSettings::IniFormat);
    reread.beginGroup(cGroup);
    QCOMPARE(reread.value(cInsertionsKey).toMap().value("6").type(), QVariant::Int);
}

// Two viewers on one store, each counting in turn: every insertion is kept,
// although each panel loaded the tables before the other counted, and a
// card that the other panel took to its limit is not counted past it.
void tst_Wear::twoPanelsOnOneStoreKeepEveryCount()
{
    storeCounts({{"10", 100}, {"20", 498}});
    makePanel();
    std::unique_ptr<tcTestFixtureControlWidget> second = std::make_unique<tcTestFixtureControlWidget>(nullptr);
    answerer->button(cDaughterSoon, QMessageBox::Ok);
    answerer->button(cDaughterSoon, QMessageBox::Ok);
    for (tcTestFixtureControlWidget* p : {panel.get(), second.get()}) {
        spinBox(p, cMainBoardSerialBox)->setValue(10);
        spinBox(p, cDaughterCardSerialBox)->setValue(20);
    }
    // The first panel's refused count, and the worn card's check on either.
    for (int box = 0; box < 4; ++box)
        answerer->button(cDaughterMax, QMessageBox::Ok);
    takeSeenTitles();
    QVERIFY(panel->countInsertions());
    QVERIFY(second->countInsertions());
    QCOMPARE(spinBox(panel.get(), cDaughterCardCountBox)->value(), 499);
    QVERIFY(!panel->countInsertions());

    const QString group = QString(cGroup) + "/";
    QCOMPARE(TestEnv::storedElsewhere(env->settingsFile(), group + cInsertionsKey), QString("10=101\n20=500\n"));
    QCOMPARE(spinBox(panel.get(), cDaughterCardCountBox)->value(), 500);
    QCOMPARE(takeSeenTitles(), QStringList{cDaughterMax});
    // The worn card is refused by either panel.
    QVERIFY(!panel->checkInsertionLimit(eDaughterCard, false));
    spinBox(second.get(), cDaughterCardSerialBox)->setValue(21);
    spinBox(second.get(), cDaughterCardSerialBox)->setValue(20);
    QVERIFY(!second->checkInsertionLimit(eDaughterCard, false));
    QVERIFY(answerer->allAnswered());
    QCOMPARE(answerer->unexpected(), QStringList());
    // Closing a panel does not write back an older table.
    second.reset();
    panel.reset();
    QCOMPARE(TestEnv::storedElsewhere(env->settingsFile(), group + cInsertionsKey), QString("10=101\n20=500\n"));
}

// Another viewer in the middle of its count holds the lock beside the store
// from its read to its write. A count that did not wait for it would read
// the old value and write over the other's count.
void tst_Wear::aCountWaitsForAnotherViewersCount()
{
    constexpr int cOtherViewerBusyMs = 300;
    storeCounts({{"10", 1}, {"20", 300}});
    makePanel();
    countRun(10, 20);
    QCOMPARE(shown(cDaughterCardCountBox), 301);

    const QString file = env->settingsFile();
    std::promise<void> locked;
    std::thread otherViewer([&] {
        QLockFile lock(file + ".wear-lock");
        lock.lock();
        QSettings store(file, QSettings::IniFormat);
        store.beginGroup(cGroup);
        QVariantMap counts = store.value(cInsertionsKey).toMap();
        locked.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(cOtherViewerBusyMs));
        counts.insert("20", counts.value("20").toInt() + 1);
        store.setValue(cInsertionsKey, counts);
        store.sync();
    });
    locked.get_future().wait();
    countRun(10, 20);
    otherViewer.join();

    const QString group = QString(cGroup) + "/";
    QCOMPARE(TestEnv::storedElsewhere(file, group + cInsertionsKey), QString("10=2\n20=303\n"));
    QCOMPARE(shown(cDaughterCardCountBox), 303);
}

// A lock that cannot be made where it belongs stops the run, and the box
// says so; it does not send the operator after a station that holds it.
void tst_Wear::lockThatCannotBeMadeIsNotAnotherStation()
{
    QFile blocker(env->path("blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString store = env->path("blocker/viewer/settings.ini");
    tcSettings::setStoreFile(store);
    makePanel();
    answerer->button("Insertion Counts in Use", QMessageBox::Ok);

    QVERIFY(!panel->countInsertions());

    QVERIFY(answerer->allAnswered());
    QCOMPARE(answerer->seen(),
             QStringList{"Insertion Counts in Use | The fixture insertion counts could not be read: their lock " + store
                         + ".wear-lock cannot be made.\n\nNo run starts until they can be. Check that this "
                           "computer may write to the lock's folder."});
    QCOMPARE(shown(cDaughterCardCountBox), 0);
}

QTEST_MAIN(tst_Wear)
#include "tst_wear.moc"
