// The run record alone, without a panel: the summary line and the file names
// it builds, byte for byte as the panel always wrote them.
#include "tcrunrecord.h"
#include <QTest>

namespace {
// Every test here starts from this record, so the expected strings below follow from its values:
// serial 57 and a start of 2026-12-04 16:39:15 give the stamp "57-2026-12-04-16-39-15" that each
// file name carries after its label.
tcRunRecord sampleRecord()
{
    tcRunRecord record;
    record.startTime = QDateTime(QDate(2026, 12, 4), QTime(16, 39, 15));
    tcSessionSnapshot& s = record.session;
    s.testName = "USB 3 Interface Board";
    s.description = "Power IO USB 3.0 HDMI Brevlor";
    s.serialNumber = 57;
    s.partNumber = "80-004410";
    s.revision = "B";
    s.workOrder = "100-2-3";
    s.daughterCardSerial = 4321;
    s.daughterCardInsertions = 12;
    s.mainBoardSerial = 1234;
    s.mainBoardInsertions = 3;
    s.station = "0242AC110002";
    s.logDirectory = "D:/logs/100-2/WO 100-2-3/";
    // The names are filled into plain fields by this call from the session as it stands, so a test
    // that changes the folder or station calls it again before reading them.
    record.nameFiles({"Connection", "Console", "USB3"});
    return record;
}
} // namespace

class tst_RunRecord : public QObject
{
    Q_OBJECT

private slots:
    void fileNames();
    void noFolderNamesNoFile();
    void summaryLine_data();
    void summaryLine();
    void nameLeavesSummaryAlone_data();
    void nameLeavesSummaryAlone();
};

void tst_RunRecord::fileNames()
{
    const tcRunRecord record = sampleRecord();
    QCOMPARE(record.statusLogFile, QString("D:/logs/100-2/WO 100-2-3/Connection-57-2026-12-04-16-39-15.log"));
    QCOMPARE(record.consoleLogFile, QString("D:/logs/100-2/WO 100-2-3/Console-57-2026-12-04-16-39-15.log"));
    QCOMPARE(record.imageFileName(false), QString("D:/logs/100-2/WO 100-2-3/USB3-57-2026-12-04-16-39-15"));
    QCOMPARE(record.imageFileName(true), QString("D:/logs/100-2/WO 100-2-3/USB3-57-2026-12-04-16-39-15.png"));
    // The summary file is named by work order, the start date as month-day-two-digit-year
    // ("12-04-26") and the station, all inside the log folder.
    QCOMPARE(record.summaryFile, QString("D:/logs/100-2/WO 100-2-3/WO 100-2-3 12-04-26 0242AC110002.log"));

    // A station without a hardware address still gets its blank.
    tcRunRecord bare = sampleRecord();
    bare.session.station.clear();
    bare.nameFiles({"Connection", "Console", "USB3"});
    // With no station the blank before ".log" stays, so the name keeps its three-part shape.
    QCOMPARE(bare.summaryFile, QString("D:/logs/100-2/WO 100-2-3/WO 100-2-3 12-04-26 .log"));
}

void tst_RunRecord::noFolderNamesNoFile()
{
    tcRunRecord record = sampleRecord();
    // Without a folder no file name is made; each name is empty rather than a bare label.
    record.session.logDirectory.clear();
    record.nameFiles({"Connection", "Console", "USB3"});
    QVERIFY(record.statusLogFile.isEmpty());
    QVERIFY(record.consoleLogFile.isEmpty());
    QVERIFY(record.imageFileName(true).isEmpty());
    QVERIFY(record.summaryFile.isEmpty());
}

void tst_RunRecord::summaryLine_data()
{
    QTest::addColumn<bool>("passed");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QStringList>("failures");
    QTest::addColumn<QString>("partNumber");
    QTest::addColumn<QString>("expected");

    // A line is head, script version, an empty column, True or False, the failure codes, then
    // tail; the tail's date is 12-hour with no leading zeros, then work order, daughter card
    // serial and insertions, main board serial and insertions, and last the part number.
    const QString head = "LogEntry7,USB 3 Interface Board,57,Power IO USB 3.0 HDMI Brevlor,";
    const QString tail = ",12/4/2026 4:39:15 PM,100-2-3,4321,12,1234,3,";
    QTest::newRow("passed") << true << "12" << QStringList() << "80-004410"
                            << head + "12,,True," + tail + "80-004410\n";
    // Only each failure's first word is kept, each followed by one blank: two failures give
    // "ERR250-2 ERR0-4 ".
    QTest::newRow("cancelled after an error")
        << false << "" << QStringList{"ERR250-2 HDMI output error", "ERR0-4 Did not power on"} << "80-004410"
        << head + ",,False,ERR250-2 ERR0-4 " + tail + "80-004410\n";
    // A text with no blank is kept whole and still gets its trailing blank.
    QTest::newRow("custom reason without a blank") << false << "" << QStringList{"broken"} << "80-004410-02"
                                                   << head + ",,False,broken " + tail + "80-004410-02\n";
    // A field holding a comma is put in double quotes so the line keeps its column count.
    QTest::newRow("comma in the part number") << false << "" << QStringList{"ERR0-0 Error opening serial port"}
                                              << "80-004410,B"
                                              << head + ",,False,ERR0-0 " + tail + "\"80-004410,B\"\n";
    // The code is cut at the first blank, not at the line break, giving ERR"7, a line break and x;
    // the quote is doubled and the field quoted because it holds a quote and a line break.
    QTest::newRow("quote and line break in a code")
        << false << "" << QStringList{"ERR\"7\nx y"} << "80-004410"
        << head + ",,False,\"ERR\"\"7\nx \"" + tail + "80-004410\n";
}

void tst_RunRecord::summaryLine()
{
    QFETCH(bool, passed);
    QFETCH(QString, version);
    QFETCH(QStringList, failures);
    QFETCH(QString, partNumber);
    QFETCH(QString, expected);
    tcRunRecord record = sampleRecord();
    record.passed = passed;
    record.scriptVersion = version;
    record.failures = failures;
    record.session.partNumber = partNumber;
    // The expected text ends in "\n", so summaryRecord gives a whole line ready to append.
    QCOMPARE(record.summaryRecord(), expected);
}

void tst_RunRecord::nameLeavesSummaryAlone_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "Line 2 bench A";
    QTest::newRow("comma and quote") << "Bench \"A\", left";
    QTest::newRow("looks like an address") << "0242AC1100FF";
}

// The station's name travels with the run, but the summary file keeps its
// name by the address and its record keeps its 15 columns: stored files and
// their readers rely on both.
void tst_RunRecord::nameLeavesSummaryAlone()
{
    QFETCH(QString, name);
    const tcRunRecord unnamed = sampleRecord();
    tcRunRecord named = sampleRecord();
    named.session.stationName = name;
    named.nameFiles({"Connection", "Console", "USB3"});
    QCOMPARE(named.session.stationName, name);
    QCOMPARE(named.session.station, unnamed.session.station);
    QCOMPARE(named.summaryFile, unnamed.summaryFile);
    QCOMPARE(named.statusLogFile, unnamed.statusLogFile);
    QCOMPARE(named.summaryRecord(), unnamed.summaryRecord());
    // A line of N columns has N-1 commas; the quoted and comma-bearing names above would break
    // this if the station's name reached the line.
    QCOMPARE(named.summaryRecord().count(','), tnSummaryFormat::cColumnCount - 1);
}

QTEST_APPLESS_MAIN(tst_RunRecord)
#include "tst_runrecord.moc"
