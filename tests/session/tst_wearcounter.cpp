// Fixture wear without a panel: one run's insertion counted into the
// tables, the refusal at the limit, the warning and limit counts, and the
// tables as another process reads them from the settings file, with another
// station counting on the same store or holding its lock.
#include "common/testenv.h"
#include "controller/tcwearcounter.h"
#include "freshhome.h"
#include "otherstation.h"
#include "tcsettings.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTest>

using tTable = QMap<QString, int>;
Q_DECLARE_METATYPE(tTable)

namespace {
// Writes the tables into the store as a viewer before this one left them.
void storeTables(const QString& file, const tTable& insertions, const tTable& daughterCards)
{
    QSettings store(file, QSettings::IniFormat);
    QVariantMap counts;
    for (auto it = insertions.cbegin(); it != insertions.cend(); ++it)
        counts.insert(it.key(), it.value());
    QVariantMap cards;
    for (auto it = daughterCards.cbegin(); it != daughterCards.cend(); ++it)
        cards.insert(it.key(), it.value());
    store.setValue("TestFixture/insertions", counts);
    store.setValue("TestFixture/daughterCards", cards);
    store.sync();
}

const QString cInsertionsKey = "TestFixture/insertions";
const QString cDaughterCardsKey = "TestFixture/daughterCards";

// A table as another process prints it from the store.
QString lines(const tTable& table)
{
    QString text;
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        text += it.key() + "=" + QString::number(it.value()) + "\n";
    return text;
}

// The holder below keeps the lock until it is told to let go, so a short
// wait is as good as a long one.
constexpr int cShortWaitMs = 300;

const QString cDataFolderLock = "/settings.wear-lock";

// Every file and folder under `folder`, hidden ones too.
QStringList entriesUnder(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << it.next();
    return entries;
}
} // namespace

class tst_WearCounter : public QObject
{
    Q_OBJECT

private slots:
    void countsOneInsertion_data();
    void countsOneInsertion();
    void refusedAtTheLimit_data();
    void refusedAtTheLimit();
    void warningAndLimitCounts_data();
    void warningAndLimitCounts();
    void countedTablesAreOnDisk();
    void onlyCountedEntriesAreWritten();
    void countSeesAWriteOfTheSameMillisecond();
    void nothingReadOrCountedWhileAnotherHolds();
    void lockOfANewStation_data();
    void lockOfANewStation();
    void lockThatCannotBeMadeIsNoStations();
};

void tst_WearCounter::countsOneInsertion_data()
{
    QTest::addColumn<tTable>("stored");
    QTest::addColumn<tTable>("storedCards");
    QTest::addColumn<QString>("mainSerial");
    QTest::addColumn<int>("mainShown");
    QTest::addColumn<int>("daughterSerial");
    QTest::addColumn<int>("daughterShown");
    QTest::addColumn<int>("mainCount");
    QTest::addColumn<int>("daughterCount");
    QTest::addColumn<bool>("mainCounted");
    QTest::addColumn<tTable>("table");

    QTest::newRow("new boards start from the counts shown")
        << tTable{} << tTable{} << "1001" << 3 << 2002 << 0 << 4 << 1 << true
        << tTable{{"1001", 4}, {"2002", 1}};
    QTest::newRow("the same daughter card again: only it is counted")
        << tTable{{"1001", 5}, {"2002", 7}} << tTable{{"1001", 2002}} << "1001" << 0 << 2002 << 0 << 5 << 8 << false
        << tTable{{"1001", 5}, {"2002", 8}};
    QTest::newRow("another daughter card: both are counted")
        << tTable{{"1001", 5}, {"2002", 7}, {"3003", 1}} << tTable{{"1001", 2002}} << "1001" << 0 << 3003 << 0
        << 6 << 2 << true << tTable{{"1001", 6}, {"2002", 7}, {"3003", 2}};
    QTest::newRow("a stored count wins over the one shown")
        << tTable{{"1001", 40}} << tTable{} << "1001" << 3 << 2002 << 9 << 41 << 10 << true
        << tTable{{"1001", 41}, {"2002", 10}};
    QTest::newRow("one serial number for both boards: one entry, counted once from the stored count")
        << tTable{{"1001", 10}} << tTable{} << "1001" << 0 << 1001 << 0 << 11 << 11 << true
        << tTable{{"1001", 11}};
}

void tst_WearCounter::countsOneInsertion()
{
    QFETCH(tTable, stored);
    QFETCH(tTable, storedCards);
    QFETCH(QString, mainSerial);
    QFETCH(int, mainShown);
    QFETCH(int, daughterSerial);
    QFETCH(int, daughterShown);
    QFETCH(int, mainCount);
    QFETCH(int, daughterCount);
    QFETCH(bool, mainCounted);
    QFETCH(tTable, table);

    TestEnv env;
    storeTables(env.settingsFile(), stored, storedCards);
    tcWearCounter counter;
    const tcWearCounter::tsCounted counted = counter.countInsertion(
        {mainSerial, mainShown}, {QString::number(daughterSerial), daughterShown}, daughterSerial);
    QCOMPARE(counted.outcome, tcWearCounter::eCounted);
    QCOMPARE(counted.mainBoard, mainCount);
    QCOMPARE(counted.daughterCard, daughterCount);
    QCOMPARE(counted.mainBoardCounted, mainCounted);
    QCOMPARE(counter.insertionTable(), table);
    QCOMPARE(counter.daughterCardTable().value(mainSerial), daughterSerial);
    QCOMPARE(TestEnv::storedElsewhere(env.settingsFile(), cInsertionsKey), lines(table));
}

// The store decides, not the counts shown: a board that another station
// took to its limit since this one's check is not counted again.
void tst_WearCounter::refusedAtTheLimit_data()
{
    QTest::addColumn<tTable>("stored");
    QTest::addColumn<int>("mainShown");
    QTest::addColumn<int>("daughterShown");
    QTest::addColumn<int>("worn");
    QTest::addColumn<int>("mainCount");
    QTest::addColumn<int>("daughterCount");

    QTest::newRow("main board at its limit, shown one less")
        << tTable{{"1001", 500}, {"2002", 3}} << 499 << 3 << int(eMainBoard) << 500 << 3;
    QTest::newRow("daughter card at its limit, shown one less")
        << tTable{{"1001", 7}, {"2002", 500}} << 7 << 499 << int(eDaughterCard) << 7 << 500;
    QTest::newRow("both past their limit: the main board is named")
        << tTable{{"1001", 501}, {"2002", 600}} << 0 << 0 << int(eMainBoard) << 501 << 600;
    QTest::newRow("a board the store does not know, shown at its limit")
        << tTable{{"1001", 7}} << 7 << 500 << int(eDaughterCard) << 7 << 500;
}

void tst_WearCounter::refusedAtTheLimit()
{
    QFETCH(tTable, stored);
    QFETCH(int, mainShown);
    QFETCH(int, daughterShown);
    QFETCH(int, worn);
    QFETCH(int, mainCount);
    QFETCH(int, daughterCount);

    TestEnv env;
    storeTables(env.settingsFile(), stored, {{"1001", 1999}});
    tcWearCounter counter;
    const tcWearCounter::tsCounted counted = counter.countInsertion({"1001", mainShown}, {"2002", daughterShown}, 2002);
    QCOMPARE(counted.outcome, tcWearCounter::eWorn);
    QCOMPARE(int(counted.wornBoard), worn);
    QCOMPARE(counted.mainBoard, mainCount);
    QCOMPARE(counted.daughterCard, daughterCount);
    QCOMPARE(TestEnv::storedElsewhere(env.settingsFile(), cInsertionsKey), lines(stored));
    QCOMPARE(TestEnv::storedElsewhere(env.settingsFile(), cDaughterCardsKey), QString("1001=1999\n"));
}

void tst_WearCounter::warningAndLimitCounts_data()
{
    QTest::addColumn<int>("board");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("dueWhenCounted");
    QTest::addColumn<bool>("dueWhenChecked");
    QTest::addColumn<bool>("worn");

    // The main board is due at 90 % of 500, the daughter card at 75 %.
    QTest::newRow("main board below its mark") << int(eMainBoard) << 449 << false << false << false;
    QTest::newRow("main board at its mark") << int(eMainBoard) << 450 << true << true << false;
    QTest::newRow("main board past its mark") << int(eMainBoard) << 451 << false << true << false;
    QTest::newRow("daughter card at its mark") << int(eDaughterCard) << 375 << true << true << false;
    QTest::newRow("daughter card at the main board's mark") << int(eDaughterCard) << 450 << false << true << false;
    QTest::newRow("one before the limit") << int(eDaughterCard) << 499 << false << true << false;
    QTest::newRow("at the limit") << int(eMainBoard) << 500 << false << true << true;
}

void tst_WearCounter::warningAndLimitCounts()
{
    QFETCH(int, board);
    QFETCH(int, count);
    QFETCH(bool, dueWhenCounted);
    QFETCH(bool, dueWhenChecked);
    QFETCH(bool, worn);
    QCOMPARE(tcWearCounter::isDueSoon(teBoardType(board), count, false), dueWhenCounted);
    QCOMPARE(tcWearCounter::isDueSoon(teBoardType(board), count, true), dueWhenChecked);
    QCOMPARE(tcWearCounter::isWorn(count), worn);
}

// Another viewer, or the next start, reads the counts from the file: a
// count is on disk when it has been made, not only at shut-down.
void tst_WearCounter::countedTablesAreOnDisk()
{
    TestEnv env;
    storeTables(env.settingsFile(), {{"1001", 12}, {"7", 3}}, {});
    tcWearCounter counter;
    counter.countInsertion({"1001", 0}, {"2002", 0}, 2002);
    QCOMPARE(TestEnv::storedElsewhere(env.settingsFile(), cInsertionsKey), QString("1001=13\n2002=1\n7=3\n"));
    QCOMPARE(TestEnv::storedElsewhere(env.settingsFile(), cDaughterCardsKey), QString("1001=2002\n"));
}

// The tables this counter read at start are old by the time it counts:
// another station has counted its own boards and one of this station's.
// The count starts from the store and changes only its own entries.
void tst_WearCounter::onlyCountedEntriesAreWritten()
{
    TestEnv env;
    storeTables(env.settingsFile(), {{"1001", 12}, {"2002", 40}}, {{"1001", 2002}});
    tcWearCounter counter;
    counter.reload();
    session::OtherStation other(env.settingsFile());
    QVERIFY2(other.count(3, "3003", "2002"), qPrintable(other.output()));

    const tcWearCounter::tsCounted counted = counter.countInsertion({"1001", 0}, {"2002", 0}, 2002);
    QCOMPARE(counted.daughterCard, 44);
    QCOMPARE(TestEnv::storedElsewhere(env.settingsFile(), cInsertionsKey), QString("1001=12\n2002=44\n3003=1\n"));
    QCOMPARE(TestEnv::storedElsewhere(env.settingsFile(), cDaughterCardsKey), QString("1001=2002\n3003=2002\n"));
    QCOMPARE(counter.insertionTable(), (tTable{{"1001", 12}, {"2002", 44}, {"3003", 1}}));
}

// The pre-run check has read the store; another station then counts within
// the same millisecond, so the file keeps its size and, to the millisecond,
// its time. The run's count must still start from the other's count.
void tst_WearCounter::countSeesAWriteOfTheSameMillisecond()
{
    TestEnv env;
    storeTables(env.settingsFile(), {{"1001", 12}, {"2002", 40}}, {{"1001", 2002}});
    tcWearCounter counter;
    QCOMPARE(counter.storedCount({"2002", 0}).count, 40);
    const QDateTime timeRead = QFileInfo(env.settingsFile()).lastModified();
    const qint64 sizeRead = QFileInfo(env.settingsFile()).size();
    session::OtherStation other(env.settingsFile());
    QVERIFY2(other.count(1, "1001", "2002"), qPrintable(other.output()));
    {
        QFile file(env.settingsFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.setFileTime(timeRead, QFileDevice::FileModificationTime));
    }
    QCOMPARE(QFileInfo(env.settingsFile()).size(), sizeRead);

    QCOMPARE(counter.countInsertion({"1001", 0}, {"2002", 0}, 2002).daughterCard, 42);
    QCOMPARE(TestEnv::storedElsewhere(env.settingsFile(), cInsertionsKey), QString("1001=12\n2002=42\n"));
}

// While another station holds the lock, neither the check's read nor a
// count goes ahead without it; both name the holder.
void tst_WearCounter::nothingReadOrCountedWhileAnotherHolds()
{
    TestEnv env;
    storeTables(env.settingsFile(), {{"1001", 12}}, {});
    tcWearCounter counter;
    session::OtherStation other(env.settingsFile());
    QVERIFY(other.hold());

    const tcWearCounter::tsStored stored = counter.storedCount({"1001", 0}, cShortWaitMs);
    QVERIFY(!stored.read);
    const tcWearCounter::tsCounted counted = counter.countInsertion({"1001", 0}, {"2002", 0}, 2002, cShortWaitMs);
    QCOMPARE(counted.outcome, tcWearCounter::eBusy);
    for (const tcWearCounter::tsHolder& holder : {stored.holder, counted.holder}) {
        QVERIFY(holder.known);
        QCOMPARE(holder.processId, other.processId());
        QCOMPARE(holder.application, session::OtherStation::application());
        QCOMPARE(holder.hostName, QSysInfo::machineHostName());
    }
    QCOMPARE(TestEnv::storedElsewhere(env.settingsFile(), cInsertionsKey), QString("1001=12\n"));

    QVERIFY(other.release());
    QCOMPARE(counter.storedCount({"1001", 0}).count, 12);
    QCOMPARE(counter.countInsertion({"1001", 0}, {"2002", 0}, 2002).outcome, tcWearCounter::eCounted);
    QCOMPARE(TestEnv::storedElsewhere(env.settingsFile(), cInsertionsKey), QString("1001=13\n2002=1\n"));
}

// A new user's station: the store's folder, or the application's data
// folder for a store that is not a file, does not exist yet. The lock's
// folder is made, and the first check and count go ahead.
void tst_WearCounter::lockOfANewStation_data()
{
    QTest::addColumn<bool>("storeIsAFile");
    QTest::newRow("a settings file whose folder is not made yet") << true;
    QTest::newRow("a store that is not a file") << false;
}

void tst_WearCounter::lockOfANewStation()
{
    QFETCH(bool, storeIsAFile);
    TestEnv env;
    session::FreshHome home;
    QVERIFY(home.isValid());
    const QString storeFile = env.path("new-user/.config/viewer/settings.ini");
    if (storeIsAFile)
        tcSettings::setStoreFile(storeFile);
    else
        tcSettings::setStoreWithoutFile();
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QVERIFY(dataFolder.startsWith(home.path()));
    const QString lockFile = storeIsAFile ? storeFile + ".wear-lock" : dataFolder + cDataFolderLock;
    QCOMPARE(tcWearCounter::tcLock::fileName(), lockFile);
    QVERIFY(!QFileInfo::exists(QFileInfo(lockFile).absolutePath()));
    const QString workingFolder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(env.path(QString())));
    const QStringList entriesBefore = entriesUnder(env.path(QString()));

    tcWearCounter counter;
    const tcWearCounter::tsStored stored = counter.storedCount({"1001", 0});
    const tcWearCounter::tsCounted counted = counter.countInsertion({"1001", 0}, {"2002", 0}, 2002);
    QVERIFY(QDir::setCurrent(workingFolder));

    QVERIFY(stored.read);
    QCOMPARE(counted.outcome, tcWearCounter::eCounted);
    QCOMPARE(counter.insertionTable(), (tTable{{"1001", 1}, {"2002", 1}}));
    QVERIFY(QFileInfo(QFileInfo(lockFile).absolutePath()).isDir());
    if (storeIsAFile) {
        QCOMPARE(TestEnv::storedElsewhere(storeFile, cInsertionsKey), QString("1001=1\n2002=1\n"));
    } else {
        // Nothing beside a file that is not there, in the working folder or
        // anywhere else of the test's own.
        QCOMPARE(entriesUnder(env.path(QString())), entriesBefore);
    }
}

// A lock whose folder cannot be made (a file stands where it would go) is
// not another station's: it names no holder.
void tst_WearCounter::lockThatCannotBeMadeIsNoStations()
{
    TestEnv env;
    QFile blocker(env.path("blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    tcSettings::setStoreFile(env.path("blocker/viewer/settings.ini"));

    tcWearCounter counter;
    const tcWearCounter::tsStored stored = counter.storedCount({"1001", 0});
    const tcWearCounter::tsCounted counted = counter.countInsertion({"1001", 0}, {"2002", 0}, 2002);
    QVERIFY(!stored.read);
    QCOMPARE(counted.outcome, tcWearCounter::eBusy);
    for (const tcWearCounter::tsHolder& holder : {stored.holder, counted.holder}) {
        QVERIFY(!holder.held);
        QVERIFY(!holder.known);
    }
}

QTEST_MAIN(tst_WearCounter)
#include "tst_wearcounter.moc"
