// Fixture wear without a panel: one run's insertion counted into the
// tables, the warning and limit counts, and the tables as another process
// reads them from the settings file.
#include "common/testenv.h"
#include "controller/tcwearcounter.h"
#include "tcsettings.h"
#include <QSettings>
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
} // namespace

class tst_WearCounter : public QObject
{
    Q_OBJECT

private slots:
    void countsOneInsertion_data();
    void countsOneInsertion();
    void warningAndLimitCounts_data();
    void warningAndLimitCounts();
    void countedTablesAreOnDisk();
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
    const tcWearCounter::tcLock lock;
    counter.reload();
    const tcWearCounter::tsCounted counted = counter.countInsertion(
        {mainSerial, mainShown}, {QString::number(daughterSerial), daughterShown}, daughterSerial);
    QCOMPARE(counted.mainBoard, mainCount);
    QCOMPARE(counted.daughterCard, daughterCount);
    QCOMPARE(counted.mainBoardCounted, mainCounted);
    QCOMPARE(counter.insertionTable(), table);
    QCOMPARE(counter.daughterCardTable().value(mainSerial), daughterSerial);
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
// count is on disk when it has been stored, not only at shut-down.
void tst_WearCounter::countedTablesAreOnDisk()
{
    TestEnv env;
    storeTables(env.settingsFile(), {{"1001", 12}, {"7", 3}}, {});
    tcWearCounter counter;
    {
        const tcWearCounter::tcLock lock;
        counter.reload();
        counter.countInsertion({"1001", 0}, {"2002", 0}, 2002);
        counter.store();
        QCOMPARE(TestEnv::storedElsewhere(env.settingsFile(), "TestFixture/insertions"),
                 QString("1001=13\n2002=1\n7=3\n"));
        QCOMPARE(TestEnv::storedElsewhere(env.settingsFile(), "TestFixture/daughterCards"), QString("1001=2002\n"));
    }
}

QTEST_MAIN(tst_WearCounter)
#include "tst_wearcounter.moc"
