// Text from a barcode, from the board or from a step's error can hold commas,
// quotes and line breaks; the summary file must still read back as one
// record of 15 columns per run, and no such text may name a file or folder.
#include "csvreader.h"
#include "engine/engineharness.h"
#include "steps/tctestlisten.h"
#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QTest>

namespace {
constexpr int cColumns = 15;
constexpr int cDeviceSerialColumn = 2;
constexpr int cFailureCodesColumn = 7;
constexpr int cWorkOrderColumn = 9;
constexpr int cPartNumberColumn = 14;
const QString cTagPattern = "TESTFIXTURE";
constexpr int cListenTimeoutMs = 45000;
const QString cBadWorkOrder =
    "warning: A valid work order must be entered to begin the test.\nRequired format is xx-xx-xx(x).";

// Every file below `folder`, as absolute paths.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// Every entry below `folder`, files and folders.
QStringList entriesBelow(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << it.next();
    return entries;
}

QVector<QStringList> summaryRecords(const EngineHarness& h)
{
    QVector<QStringList> records;
    const QString text = h.readFile(h.summaryFile());
    if (!csv::parse(text, records))
        qWarning().noquote() << "unreadable summary file:" << text;
    return records;
}

// The scanner types the label: Ctrl+B, the text, Return.
void scan(QWidget* target, const QString& label)
{
    QTest::keyClick(target, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClicks(target, label);
    QTest::keyClick(target, Qt::Key_Return);
}
} // namespace

class tst_RecordShape : public QObject
{
    Q_OBJECT

private slots:
    void csvReader_data();
    void csvReader();
    void scannedPartNumberWithComma();
    void hostileFailureTexts_data();
    void hostileFailureTexts();
    void workOrderWithPathCharacters_data();
    void workOrderWithPathCharacters();
};

// The reader the other cases rely on must itself tell records apart.
void tst_RecordShape::csvReader_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("fieldsOfFirst");
    QTest::newRow("plain") << "a,b,c\n" << 1 << 3;
    QTest::newRow("quoted comma and line break") << "a,\"b,\nc\",d\ne\n" << 2 << 3;
    QTest::newRow("doubled quote") << "\"say \"\"hi\"\"\",x\n" << 1 << 2;
    QTest::newRow("stray quote is refused") << "a,b\"c\n" << -1 << 0;
    QTest::newRow("open quote is refused") << "a,\"b\n" << -1 << 0;
}

void tst_RecordShape::csvReader()
{
    QFETCH(QString, text);
    QFETCH(int, records);
    QFETCH(int, fieldsOfFirst);
    QVector<QStringList> parsed;
    const bool ok = csv::parse(text, parsed);
    QCOMPARE(ok, records >= 0);
    if (ok) {
        QCOMPARE(parsed.size(), records);
        QCOMPARE(parsed.first().size(), fieldsOfFirst);
    }
}

// A device label split at blanks lets a comma into the part number; the
// pattern only anchors its start.
void tst_RecordShape::scannedPartNumberWithComma()
{
    EngineHarness h;
    const QString partNumber = "80-004410,X";
    h.useSteps({h.scripted(ePass)});
    // Two runs, two records; a run ends with the device serial number reset,
    // so the device is scanned for each.
    for (int run = 0; run < 2; ++run) {
        scan(h.panel(), partNumber + " 57 12-34-567");
        QCOMPARE(h.lineEdit("partNumLineEdit")->text(), partNumber);
        h.clickRun();
    }

    const QVector<QStringList> records = summaryRecords(h);
    QCOMPARE(records.size(), 2);
    for (const QStringList& record : records) {
        QCOMPARE(record.size(), cColumns);
        QCOMPARE(record.at(cPartNumberColumn), partNumber);
        QCOMPARE(record.at(cDeviceSerialColumn), QString("57"));
    }
    // The part number names no file: everything stays in the run's folder,
    // but for the station's results database beside the work-order folders.
    const QString results = QDir(h.logBase()).filePath("results.sqlite");
    for (const QString& file : filesBelow(h.logBase()))
        QVERIFY2(file.startsWith(h.logFolder()) || file.startsWith(results), qPrintable(file));
}

void tst_RecordShape::hostileFailureTexts_data()
{
    QTest::addColumn<QByteArray>("boardLines");
    QTest::addColumn<QString>("stepError");
    QTest::addColumn<QString>("partNumber");
    QTest::addColumn<QString>("expectedCodes");

    // A board's control characters are shown as escapes wherever its text
    // goes, the record included.
    QTest::newRow("board reason with quotes, comma and carriage return")
        << QByteArray("TESTFIXTURE:PARTIALFAIL:\"E1\",\rx rail low\nTESTFIXTURE:FINISH:SUCCESS\n") << QString()
        << "80-004410" << "\"E1\",\\rx ";
    QTest::newRow("final failure with quotes")
        << QByteArray("TESTFIXTURE:FINISH:FAIL:ERR9-9\"\"\" \"quoted\" reason\n") << QString() << "80-004410"
        << "ERR9-9\"\"\" ";
    QTest::newRow("step error with a line feed and a comma")
        << QByteArray() << "\"Q\"\nline,two rest" << "80-004410" << "\"Q\"\\nline,two ";
    QTest::newRow("all of it, and a part number with quotes and commas")
        << QByteArray("TESTFIXTURE:PARTIALFAIL:a,b\r\"c\" d\nTESTFIXTURE:FINISH:SUCCESS\n") << "x\"\n\",y z"
        << "80-004410 \"B\",\"C\"" << "a,b\\r\"c\" x\"\\n\",y ";
}

void tst_RecordShape::hostileFailureTexts()
{
    QFETCH(QByteArray, boardLines);
    QFETCH(QString, stepError);
    QFETCH(QString, partNumber);
    QFETCH(QString, expectedCodes);
    EngineHarness h;
    h.lineEdit("partNumLineEdit")->setText(partNumber);
    QVector<tcTestStep*> steps;
    if (!boardLines.isEmpty()) {
        // The board prints its lines once the run holds the port; the real
        // listener turns them into failures.
        steps << h.scripted(ePass)->withAction([&h, boardLines] { h.board().write(boardLines); });
        steps << new tcTestListen(h.panel(), cTagPattern, cListenTimeoutMs);
    }
    if (!stepError.isEmpty())
        steps << h.scripted(eFail)->withError(stepError);
    h.useSteps(steps);
    h.clickRun();

    const QVector<QStringList> records = summaryRecords(h);
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().size(), cColumns);
    QCOMPARE(records.first().at(cFailureCodesColumn), expectedCodes);
    QCOMPARE(records.first().at(cWorkOrderColumn), EngineHarness::cWorkOrder);
    QCOMPARE(records.first().at(cPartNumberColumn), partNumber);
}

void tst_RecordShape::workOrderWithPathCharacters_data()
{
    QTest::addColumn<QString>("workOrder");
    QTest::newRow("parent folders") << "../../../x";
    QTest::newRow("valid, then climbing out") << "1-2-3/../../../x";
    QTest::newRow("absolute path") << "/tmp/1-2-3";
    QTest::newRow("backslashes") << "..\\..\\1-2-3";
    QTest::newRow("dots for digits") << "..-..-..";
    QTest::newRow("NUL after a valid one") << QString("1-2-3") + QChar(0) + "/x";
    QTest::newRow("drive letter") << "C:1-2-3";
}

// Validation refuses such a work order before any folder is made, and the
// log folder a work order names never lies outside the base folder.
void tst_RecordShape::workOrderWithPathCharacters()
{
    QFETCH(QString, workOrder);
    EngineHarness h;
    h.lineEdit("workOrderLineEdit")->setText(workOrder);
    h.useSteps({h.scripted(ePass)});
    const QString outside = QFileInfo(h.logBase()).absolutePath();
    const QStringList before = entriesBelow(outside);

    h.clickRun();

    QCOMPARE(h.answers().systemMessages(), QStringList{cBadWorkOrder});
    QCOMPARE(entriesBelow(outside), before);
    QVERIFY(entriesBelow(h.logBase()).isEmpty());
    const QString folder = h.panel()->logDirectory();
    QVERIFY2(folder.isEmpty() || folder.startsWith(h.logBase() + "/"), qPrintable(folder));
}

QTEST_MAIN(tst_RecordShape)
#include "tst_recordshape.moc"
