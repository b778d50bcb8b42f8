// The station's limits file: its header, its quoting, its rows and which
// row a device gets, and every kind of malformed file with its line.
#include "measure/tcstationlimits.h"
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>

namespace {
// The header every file in these tests starts with.
const QByteArray cHeader = "part_number,name,low,high,unit\n";
const QString cDevice = QStringLiteral("80-004410");

// Maps an absent bound to a null QVariant so it can be compared with a data column.
QVariant bound(const std::optional<double>& value)
{
    return value ? QVariant(*value) : QVariant();
}
} // namespace

class tst_StationLimits : public QObject
{
    Q_OBJECT
private slots:
    void header_data();
    void header();
    void fields_data();
    void fields();
    void rowFor_data();
    void rowFor();
    void malformed_data();
    void malformed();
    void failureEmptiesTheTable();
    void loadsFile();
    void missingFile();
};

// errorLine 0 means the file is accepted; otherwise it is the line that must be reported.
void tst_StationLimits::header_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("errorLine");

    const QByteArray row = "*,V,1,2,V\n";
    QTest::newRow("plain") << cHeader + row << 0;
    QTest::newRow("CR LF") << QByteArray("part_number,name,low,high,unit\r\n*,V,1,2,V\r\n") << 0;
    QTest::newRow("byte-order mark") << "\xef\xbb\xbf" + cHeader + row << 0;
    // Quotes and blanks around header names are accepted. The "capitals" and "other order" rows
    // below show that the names are compared exactly and in order.
    QTest::newRow("quoted names") << QByteArray("\"part_number\",\"name\",\"low\",\"high\",\"unit\"\n") + row << 0;
    QTest::newRow("blanks around names") << QByteArray(" part_number , name,low ,high, unit \n") + row << 0;
    QTest::newRow("blank lines first") << "\n  \n" + cHeader + row << 0;
    // A header with no rows gives an empty table and is accepted.
    QTest::newRow("header only") << cHeader << 0;
    QTest::newRow("no final line end") << cHeader + "*,V,1,2,V" << 0;

    QTest::newRow("empty file") << QByteArray() << 1;
    QTest::newRow("blank file") << QByteArray("\n\n") << 1;
    QTest::newRow("capitals") << QByteArray("Part_Number,Name,Low,High,Unit\n") + row << 1;
    QTest::newRow("other order") << QByteArray("part_number,name,high,low,unit\n") + row << 1;
    QTest::newRow("column missing") << QByteArray("part_number,name,low,high\n") + row << 1;
    QTest::newRow("column extra") << QByteArray("part_number,name,low,high,unit,comment\n") + row << 1;
    QTest::newRow("semicolons") << QByteArray("part_number;name;low;high;unit\n") + row << 1;
    QTest::newRow("rows without header") << row + row << 1;
    QTest::newRow("wrong header after blank lines") << QByteArray("\n\npart,name,low,high,unit\n") + row << 3;
}

// Every header error must start with its line and name the expected header.
void tst_StationLimits::header()
{
    QFETCH(QByteArray, content);
    QFETCH(int, errorLine);

    tcStationLimits limits;
    QCOMPARE(limits.parse(content), errorLine == 0);
    QCOMPARE(limits.errorLine(), errorLine);
    if (errorLine) {
        QVERIFY2(limits.error().startsWith(QString("line %1: ").arg(errorLine)), qPrintable(limits.error()));
        QVERIFY2(limits.error().contains("part_number,name,low,high,unit"), qPrintable(limits.error()));
    } else {
        QVERIFY(limits.error().isEmpty());
    }
}

void tst_StationLimits::fields_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QString>("part");
    QTest::addColumn<QVariant>("low");
    QTest::addColumn<QVariant>("high");
    QTest::addColumn<QString>("unit");

    QTest::newRow("plain") << QByteArray("80-004410,V,3.135,3.465,V") << cDevice << QVariant(3.135)
                           << QVariant(3.465) << "V";
    // An empty bound field leaves that bound absent, shown as a null QVariant.
    QTest::newRow("low only") << QByteArray("*,V,1.2,,V") << cDevice << QVariant(1.2) << QVariant() << "V";
    QTest::newRow("high only") << QByteArray("*,V,,80,C") << cDevice << QVariant() << QVariant(80.0) << "C";
    QTest::newRow("equal bounds") << QByteArray("*,V,5,5,V") << cDevice << QVariant(5.0) << QVariant(5.0) << "V";
    QTest::newRow("exponents") << QByteArray("*,V,-1e-3,+2.5E2,A") << cDevice << QVariant(-0.001)
                               << QVariant(250.0) << "A";
    QTest::newRow("no unit") << QByteArray("*,V,1,2,") << cDevice << QVariant(1.0) << QVariant(2.0) << "";
    // Blanks around an unquoted field are dropped, while blanks inside it, as in "deg C", are
    // kept.
    QTest::newRow("blanks around fields") << QByteArray(" * , V , 1 , 2 , deg C ") << cDevice << QVariant(1.0)
                                          << QVariant(2.0) << "deg C";
    QTest::newRow("quoted star") << QByteArray("\"*\",V,1,2,V") << cDevice << QVariant(1.0) << QVariant(2.0) << "V";
    QTest::newRow("quoted numbers") << QByteArray("*,\"V\",\"1\",\"2\",V") << cDevice << QVariant(1.0)
                                    << QVariant(2.0) << "V";
    // An empty quoted bound is absent, the same as an empty unquoted one.
    QTest::newRow("quoted empty bound") << QByteArray("*,V,\"\",2,V") << cDevice << QVariant() << QVariant(2.0)
                                        << "V";
    QTest::newRow("comma in quotes") << QByteArray("*,V,1,2,\"a, b\"") << cDevice << QVariant(1.0)
                                     << QVariant(2.0) << "a, b";
    // Inside quotes, a doubled quote stands for one quote character.
    QTest::newRow("doubled quote") << QByteArray("*,V,1,2,\"in \"\"H2O\"\"\"") << cDevice << QVariant(1.0)
                                   << QVariant(2.0) << "in \"H2O\"";
    // Blanks outside the quotes are dropped, while those inside are kept.
    QTest::newRow("blanks inside quotes kept") << QByteArray("*,V,1,2,  \" V \"  ") << cDevice << QVariant(1.0)
                                               << QVariant(2.0) << " V ";
    // Field text is decoded as UTF-8, so the degree sign arrives as one character.
    QTest::newRow("UTF-8 unit") << QByteArray("*,T,1,2,\xc2\xb0" "C") << cDevice << QVariant(1.0) << QVariant(2.0)
                                << QString::fromUtf8("\xc2\xb0" "C");
    // A colon has no meaning in this file, so it stays part of the unit.
    QTest::newRow("colon in unit") << QByteArray("*,V,1,2,m:s") << cDevice << QVariant(1.0) << QVariant(2.0)
                                   << "m:s";
}

void tst_StationLimits::fields()
{
    QFETCH(QByteArray, row);
    QFETCH(QString, part);
    QFETCH(QVariant, low);
    QFETCH(QVariant, high);
    QFETCH(QString, unit);

    tcStationLimits limits;
    QVERIFY2(limits.parse(cHeader + row + "\n"), qPrintable(limits.error()));
    QCOMPARE(limits.size(), 1);
    // Only the UTF-8 row uses the name "T"; every other row is named "V".
    const tcStationLimit* found = limits.find(part, QString(row.contains(",T,") ? "T" : "V"));
    QVERIFY(found);
    QCOMPARE(bound(found->limits.low), low);
    QCOMPARE(bound(found->limits.high), high);
    QCOMPARE(found->unit, unit);
    QCOMPARE(found->line, 2);
}

// The own row wins whether it comes before or after the "*" row. Matching is exact and
// case-sensitive, and "*" used as a part number finds nothing.
void tst_StationLimits::rowFor_data()
{
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("line"); // of the row found; 0 for none

    // Line 2: every device; line 3: one device's own row, after it; line 5:
    // its own row before the "*" row of line 6.
    QTest::newRow("own row after star") << cDevice << "VDD" << 3;
    QTest::newRow("other device gets star") << "80-000001" << "VDD" << 2;
    QTest::newRow("own row before star") << cDevice << "VBUS" << 5;
    QTest::newRow("star after own row for others") << "80-000001" << "VBUS" << 6;
    QTest::newRow("own row without star") << cDevice << "TEMP" << 4;
    QTest::newRow("other device, no star row") << "80-000001" << "TEMP" << 0;
    QTest::newRow("name unknown") << cDevice << "IDD" << 0;
    QTest::newRow("name case differs") << cDevice << "vdd" << 0;
    QTest::newRow("part number exact") << cDevice + "-01" << "TEMP" << 0;
    QTest::newRow("star is no device") << "*" << "TEMP" << 0;
}

void tst_StationLimits::rowFor()
{
    QFETCH(QString, part);
    QFETCH(QString, name);
    QFETCH(int, line);

    tcStationLimits limits;
    QVERIFY2(limits.parse(cHeader
                          + "*,VDD,3.1,3.5,V\n"
                            "80-004410,VDD,3.2,3.4,V\n"
                            "80-004410,TEMP,,80,C\n"
                            "80-004410,VBUS,4.9,5.1,V\n"
                            "*,VBUS,4.75,5.25,V\n"),
             qPrintable(limits.error()));
    QCOMPARE(limits.size(), 5);
    const tcStationLimit* found = limits.find(part, name);
    QCOMPARE(found ? found->line : 0, line);
    if (found) {
        QCOMPARE(found->name, name);
        // The row found must carry the name asked for, and its part number is either the device's
        // or "*".
        QVERIFY(found->partNumber == part || found->partNumber == "*");
    }
}

// line is the line that must be reported, and what is a part of the error text that must appear.
void tst_StationLimits::malformed_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("what");

    const QByteArray good = "*,V,1,2,V\n";
    QTest::newRow("too few fields") << cHeader + good + "*,W,1,2\n" << 3 << "4 fields, expected 5";
    QTest::newRow("too many fields") << cHeader + "*,W,1,2,V,x\n" << 2 << "6 fields, expected 5";
    // An unquoted decimal comma splits the row into six fields.
    QTest::newRow("decimal comma unquoted") << cHeader + "*,W,1,5,2,V\n" << 2 << "6 fields";
    // Quoted, the row keeps five fields, but "1,5" is still refused as a number.
    QTest::newRow("decimal comma quoted") << cHeader + "*,W,\"1,5\",2,V\n" << 2 << "low bound '1,5' is not a number";
    // Blanks inside quotes are the field's own.
    QTest::newRow("blank inside quoted bound") << cHeader + "*,W,\" 1\",2,V\n" << 2 << "low bound ' 1' is not a number";
    QTest::newRow("bad high") << cHeader + "*,W,1,high,V\n" << 2 << "high bound 'high' is not a number";
    QTest::newRow("hex bound") << cHeader + "*,W,0x10,,V\n" << 2 << "low bound '0x10'";
    QTest::newRow("nan bound") << cHeader + "*,W,,nan,V\n" << 2 << "high bound 'nan'";
    // Only a low bound above the high bound is refused; equal bounds are accepted.
    QTest::newRow("low above high") << cHeader + good + "*,W,2,1,V\n" << 3 << "low bound is above high";
    QTest::newRow("no bound") << cHeader + "*,W,,,V\n" << 2 << "neither a low nor a high bound";
    // A duplicate is reported on its second line, naming the first. A device row with the same
    // name in between is not a duplicate of the "*" row.
    QTest::newRow("duplicate star row") << cHeader + good + "80-004410,V,1,2,V\n" + good << 4
                                        << "part number '*' and name 'V' already on line 2";
    QTest::newRow("duplicate own row") << cHeader + "80-004410,V,1,2,V\n*,V,1,2,V\n\n80-004410,V,0,3,V\n" << 5
                                       << "part number '80-004410' and name 'V' already on line 2";
    // Quotes and blanks are removed before rows are compared, so "\"*\", V " clashes with "*,V".
    QTest::newRow("duplicate after quoting") << cHeader + good + "\"*\", V ,0,3,V\n" << 3 << "already on line 2";
    QTest::newRow("empty part number") << cHeader + ",W,1,2,V\n" << 2 << "part number is empty";
    // "*" is allowed only as the whole part number.
    QTest::newRow("star in a part number") << cHeader + "80-*,W,1,2,V\n" << 2 << "'80-*' holds '*'";
    // 65 letters is one over the 64 a name may have.
    QTest::newRow("name too long") << cHeader + "*," + QByteArray(65, 'a') + ",1,2,V\n" << 2
                                   << "name '" + QString(65, 'a') + "' is not 1 to 64";
    QTest::newRow("name with blank") << cHeader + "*,V V,1,2,V\n" << 2 << "name 'V V'";
    QTest::newRow("empty name") << cHeader + "*,,1,2,V\n" << 2 << "name ''";
    // The name appears literally in the error, so "%1%2" must not be replaced by anything.
    QTest::newRow("placeholders in text") << cHeader + "*,%1%2,1,2,V\n" << 2 << "name '%1%2' is not 1 to 64";
    // The escape byte is shown as the text \x1b in the error message.
    QTest::newRow("control character shown") << cHeader + "*,V\x1b,1,2,V\n" << 2 << "name 'V\\x1b'";
    QTest::newRow("quote not closed") << cHeader + "*,V,1,2,\"V\n" << 2 << "quote is not closed";
    QTest::newRow("text after quote") << cHeader + "*,V,1,2,\"V\"x\n" << 2 << "text after a closing quote";
    QTest::newRow("quote inside field") << cHeader + "*,V,1,2,V\"\n" << 2 << "quote inside a field";
    QTest::newRow("blank lines counted") << cHeader + "\n\n  \n*,W,2,1,V\n" << 5 << "above";
    QTest::newRow("CR LF lines counted") << QByteArray("part_number,name,low,high,unit\r\n\r\n*,W,2,1,V\r\n") << 3
                                         << "above";
    QTest::newRow("bad header line") << QByteArray("part_number,name,low,\"high,unit\n") << 1 << "quote is not closed";
}

void tst_StationLimits::malformed()
{
    QFETCH(QByteArray, content);
    QFETCH(int, line);
    QFETCH(QString, what);

    tcStationLimits limits;
    QVERIFY(!limits.parse(content));
    QCOMPARE(limits.errorLine(), line);
    const QString start = QString("line %1: ").arg(line);
    QVERIFY2(limits.error().startsWith(start), qPrintable(limits.error()));
    QVERIFY2(limits.error().contains(what), qPrintable(limits.error()));
}

// A file with a fault is not half used: the rows before it are gone too,
// and a later good file starts afresh.
void tst_StationLimits::failureEmptiesTheTable()
{
    // A later good parse also resets error() to empty and errorLine() to 0.
    tcStationLimits limits;
    QVERIFY(limits.parse(cHeader + "*,V,1,2,V\n"));
    QVERIFY(limits.find(cDevice, "V"));
    QVERIFY(!limits.parse(cHeader + "*,V,1,2,V\n*,W,2,1,V\n"));
    QCOMPARE(limits.size(), 0);
    QVERIFY(!limits.find(cDevice, "V"));
    QVERIFY(limits.parse(cHeader + "*,W,1,2,V\n"));
    QVERIFY(limits.error().isEmpty());
    QCOMPARE(limits.errorLine(), 0);
    QVERIFY(!limits.find(cDevice, "V"));
    QVERIFY(limits.find(cDevice, "W"));
}

void tst_StationLimits::loadsFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("limits.csv");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("\xef\xbb\xbfpart_number,name,low,high,unit\r\n*,VDD_3V3,3.135,3.465,V\r\n"
               "80-004410,VDD_3V3,3.2,3.4,\r\n");
    file.close();

    tcStationLimits limits;
    QVERIFY2(limits.load(path), qPrintable(limits.error()));
    QCOMPARE(limits.size(), 2);
    const tcStationLimit* own = limits.find(cDevice, "VDD_3V3");
    QVERIFY(own);
    QCOMPARE(own->line, 3);
    QCOMPARE(bound(own->limits.low), QVariant(3.2));
    QCOMPARE(own->unit, QString());
}

// A file that cannot be read has no line, so errorLine() is 0 and the table stays empty.
void tst_StationLimits::missingFile()
{
    QTemporaryDir dir;
    tcStationLimits limits;
    QVERIFY(!limits.load(dir.filePath("absent.csv")));
    QCOMPARE(limits.errorLine(), 0);
    QVERIFY(limits.error().startsWith("cannot be read"));
    QCOMPARE(limits.size(), 0);
}

// Runs the slots under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_StationLimits)
#include "tst_stationlimits.moc"
