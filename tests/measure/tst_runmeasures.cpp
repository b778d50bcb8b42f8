// One run's measurements: the station's limits file read whole at the run's
// start (or refused, naming the line, with the earlier table kept), the
// SHA-256 of the bytes read, and each MEASURE line judged into the line the
// status log shows, the failure with its code, and the record with its place.
#include "measure/tcrunmeasures.h"
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>

namespace {
// The exact five-column header every limits file must start with.
const QByteArray cHeader = "part_number,name,low,high,unit\n";
// The station table has three rows. VDD_3V3 applies to every device through "*", VBUS only to
// cDevice, and TEMP has only a high bound of 80 and an empty unit.
const QByteArray cStation = cHeader + "*,VDD_3V3,3.135,3.465,V\n80-004410,VBUS,4.9,5.1,V\n*,TEMP,,80,\n";
const QString cDevice = QStringLiteral("80-004410");
// Differs from cDevice only in its last digit, so it has no VBUS row of its own.
const QString cOtherDevice = QStringLiteral("80-004411");

// Turns an absent bound into a null QVariant, so data rows can write "no bound" as QVariant() and
// compare it to the record.
QVariant bound(const std::optional<double>& value)
{
    return value ? QVariant(*value) : QVariant();
}
} // namespace

class tst_RunMeasures : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test function, so each function gets a new empty directory.
    void init();
    void reads_data();
    void reads();
    void positionsCountMeasurementsOnly();
    void beginStartsPositionsAgain();
    void limitsFile_data();
    void limitsFile();
    void refusedFileKeepsTheTable();
    void noFileNoLimits();

private:
    QString writeFile(const QByteArray& content);
    std::unique_ptr<QTemporaryDir> dir;
};

void tst_RunMeasures::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

// Always writes "limits.csv" in the test's directory, so a second call in the same test replaces
// the first file. Returns an empty string if opening or writing the whole content fails.
QString tst_RunMeasures::writeFile(const QByteArray& content)
{
    const QString path = dir->filePath("limits.csv");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return QString();
    return path;
}

// kind is stored as int so it can be compared with the enum cast to int. shown is the status-log
// line, and failure is the failure text, empty when there is none. outcome is "pass", "fail" or
// "none", and source is "station", "script" or empty.
void tst_RunMeasures::reads_data()
{
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QVariant>("low");
    QTest::addColumn<QVariant>("high");
    QTest::addColumn<QString>("unit");

    const QVariant none;
    const int measured = tcMeasurement::eMeasurement;
    const QString outside = "ERR0-12 Measurement outside its limits: ";
    const QString unreadable = "ERR0-13 Measurement could not be read: ";
    QTest::newRow("station row for every device, pass")
        << cDevice << "TESTFIXTURE:MEASURE:VDD_3V3:3.312:V" << measured << "VDD_3V3 = 3.312 V (limits 3.135 .. 3.465)"
        << QString() << "pass" << "station" << QVariant(3.135) << QVariant(3.465) << "V";
    // The station row applies even though the line brings its own 3.0 to 3.6 bounds. So 3.5 is
    // judged against 3.135 to 3.465 and fails.
    QTest::newRow("station wins over the script's own limits")
        << cDevice << "TESTFIXTURE:MEASURE:VDD_3V3:3.5:V:3.0:3.6" << measured
        << "VDD_3V3 = 3.5 V (limits 3.135 .. 3.465)" << outside + "VDD_3V3 = 3.5 V (limits 3.135 .. 3.465)" << "fail"
        << "station" << QVariant(3.135) << QVariant(3.465) << "V";
    // Bounds are inclusive: a value equal to the high bound passes.
    QTest::newRow("bound itself passes")
        << cDevice << "TESTFIXTURE:MEASURE:VDD_3V3:3.465:V" << measured << "VDD_3V3 = 3.465 V (limits 3.135 .. 3.465)"
        << QString() << "pass" << "station" << QVariant(3.135) << QVariant(3.465) << "V";
    QTest::newRow("the device's own row")
        << cDevice << "TESTFIXTURE:MEASURE:VBUS:5.2:V:4.75:5.25" << measured << "VBUS = 5.2 V (limits 4.9 .. 5.1)"
        << outside + "VBUS = 5.2 V (limits 4.9 .. 5.1)" << "fail" << "station" << QVariant(4.9) << QVariant(5.1)
        << "V";
    // cOtherDevice has neither its own VBUS row nor a "*" VBUS row, so only the line's own 4.75 to
    // 5.25 bounds apply, and 5.2 passes.
    QTest::newRow("another device: the script's limits")
        << cOtherDevice << "TESTFIXTURE:MEASURE:VBUS:5.2:V:4.75:5.25" << measured
        << "VBUS = 5.2 V (limits 4.75 .. 5.25)" << QString() << "pass" << "script" << QVariant(4.75)
        << QVariant(5.25) << "V";
    // Both of the line's bound fields are empty, so nothing is judged. The negative value gives
    // outcome "none" with no limits source.
    QTest::newRow("script's low bound only, below it")
        << cDevice << "TESTFIXTURE:MEASURE:IOUT:-0.5:A::" << measured << "IOUT = -0.5 A (no limits)" << QString()
        << "none" << "" << none << none << "A";
    // A low bound of "0" with an empty high bound makes a one-sided limit, shown as ">= 0".
    QTest::newRow("script's one bound, outside")
        << cDevice << "TESTFIXTURE:MEASURE:IOUT:-0.5:A:0:" << measured << "IOUT = -0.5 A (limits >= 0)"
        << outside + "IOUT = -0.5 A (limits >= 0)" << "fail" << "script" << QVariant(0.0) << none << "A";
    // The station TEMP row has no unit, so the unit written on the line is kept while the bound
    // comes from the station.
    QTest::newRow("station's high bound only, unit from the script")
        << cDevice << "TESTFIXTURE:MEASURE:TEMP:41:degC" << measured << "TEMP = 41 degC (limits <= 80)" << QString()
        << "pass" << "station" << none << QVariant(80.0) << "degC";
    // The trailing CR LF is dropped, and the value is shown in its shortest plain form, so 1.2e7
    // appears as 12000000.
    QTest::newRow("no limits anywhere")
        << cDevice << "TESTFIXTURE:MEASURE:FREQ:1.2e7:Hz\r\n" << measured << "FREQ = 12000000 Hz (no limits)"
        << QString() << "none" << "" << none << none << "Hz";
    QTest::newRow("no unit")
        << cDevice << "TESTFIXTURE:MEASURE:COUNT:3" << measured << "COUNT = 3 (no limits)" << QString() << "none"
        << "" << none << none << "";
    QTest::newRow("fields trimmed, text before the tag")
        << cDevice << "x TESTFIXTURE:MEASURE: VDD_3V3 :\t3.3 : V " << measured
        << "VDD_3V3 = 3.3 V (limits 3.135 .. 3.465)" << QString() << "pass" << "station" << QVariant(3.135)
        << QVariant(3.465) << "V";
    // The escape byte is shown as the text \x1b both in the log line and in the stored unit, so it
    // is never sent raw to the status log.
    QTest::newRow("control characters in the unit kept visible")
        << cDevice << "TESTFIXTURE:MEASURE:FREQ:5:k\x1b[2JHz" << measured << "FREQ = 5 k\\x1b[2JHz (no limits)"
        << QString() << "none" << "" << none << none << "k\\x1b[2JHz";

    // An unreadable value gives the ERR0-13 text as both the shown line and the failure. No record
    // is made.
    const int unread = tcMeasurement::eUnreadableValue;
    QTest::newRow("value not a number")
        << cDevice << "TESTFIXTURE:MEASURE:VDD_3V3:abc:V" << unread << unreadable + "VDD_3V3 = 'abc'"
        << unreadable + "VDD_3V3 = 'abc'" << QString() << QString() << none << none << QString();
    QTest::newRow("empty value")
        << cDevice << "TESTFIXTURE:MEASURE:VDD_3V3::V" << unread << unreadable + "VDD_3V3 = ''"
        << unreadable + "VDD_3V3 = ''" << QString() << QString() << none << none << QString();
    // A decimal comma is not a number here, and the escape is made visible inside the quoted
    // value.
    QTest::newRow("value in another locale, escape shown")
        << cDevice << "TESTFIXTURE:MEASURE:VDD_3V3:3,3\x1b" << unread << unreadable + "VDD_3V3 = '3,3\\x1b'"
        << unreadable + "VDD_3V3 = '3,3\\x1b'" << QString() << QString() << none << none << QString();
    // Malformed lines use the same ERR0-13 prefix as unreadable values, with the reason after the
    // name.
    const int malformed = tcMeasurement::eMalformed;
    QTest::newRow("no value field")
        << cDevice << "TESTFIXTURE:MEASURE:VDD_3V3" << malformed << unreadable + "VDD_3V3: no value field"
        << unreadable + "VDD_3V3: no value field" << QString() << QString() << none << none << QString();
    QTest::newRow("no name at all")
        << cDevice << "TESTFIXTURE:MEASURE" << malformed << unreadable + "no value field"
        << unreadable + "no value field" << QString() << QString() << none << none << QString();
    QTest::newRow("bad bound")
        << cDevice << "TESTFIXTURE:MEASURE:VDD:3.3:V:x:4" << malformed << unreadable + "VDD: low bound is not a number"
        << unreadable + "VDD: low bound is not a number" << QString() << QString() << none << none << QString();
    QTest::newRow("bad name shown visible")
        << cDevice << "TESTFIXTURE:MEASURE:V\tDD:3.3" << malformed
        << unreadable + "V\\tDD: name is not 1 to 64 letters, digits, '.', '_' or '-'"
        << unreadable + "V\\tDD: name is not 1 to 64 letters, digits, '.', '_' or '-'" << QString() << QString()
        << none << none << QString();
}

// Each row loads the same station file, starts the given device, and judges one line. Only a
// measurement makes a row, so count() stays 0 for the others.
void tst_RunMeasures::reads()
{
    QFETCH(QString, part);
    QFETCH(QString, line);
    QFETCH(int, kind);
    QFETCH(QString, shown);
    QFETCH(QString, failure);
    QFETCH(QString, outcome);
    QFETCH(QString, source);
    QFETCH(QVariant, low);
    QFETCH(QVariant, high);
    QFETCH(QString, unit);

    tcRunMeasures measures;
    QVERIFY(measures.loadLimits(writeFile(cStation)));
    measures.begin(part);
    const tcRunMeasures::tsReading reading = measures.read(line);
    QCOMPARE(int(reading.kind), kind);
    QCOMPARE(reading.line, shown);
    QCOMPARE(reading.failure, failure);
    if (kind != tcMeasurement::eMeasurement) {
        QCOMPARE(measures.count(), 0);
        return;
    }
    // The position is 1 because this is the first measurement since begin().
    QCOMPARE(reading.record.position, 1);
    // The expected name is the third colon-separated field, trimmed. This also holds for the row
    // with text before the tag and blanks around the name.
    QCOMPARE(reading.record.name, line.section(':', 2, 2).trimmed());
    QCOMPARE(reading.record.outcome, outcome);
    QCOMPARE(reading.record.limitsSource, source);
    QCOMPARE(bound(reading.record.low), low);
    QCOMPARE(bound(reading.record.high), high);
    QCOMPARE(reading.record.unit, unit);
    // The outcome is eOutsideLimits exactly when a failure text was produced.
    QCOMPARE(reading.outcome == tnMeasureJudge::eOutsideLimits, !failure.isEmpty());
}

// No limits file is loaded here, so only the lines' own bounds can judge. A takes place 1. The
// unreadable B and the bare tag get place 0, and the MEASUREMENT tag is not a measurement at all.
// D therefore takes place 2, and count() is 2.
void tst_RunMeasures::positionsCountMeasurementsOnly()
{
    tcRunMeasures measures;
    measures.begin(cDevice);
    QCOMPARE(measures.read("TESTFIXTURE:MEASURE:A:1").record.position, 1);
    // Unreadable and malformed lines are failures, never rows: no place.
    QCOMPARE(measures.read("TESTFIXTURE:MEASURE:B:x").record.position, 0);
    QCOMPARE(measures.read("TESTFIXTURE:MEASURE").record.position, 0);
    QCOMPARE(measures.read("TESTFIXTURE:MEASUREMENT:C:1").kind, tcMeasurement::eNotMeasurement);
    QCOMPARE(measures.read("TESTFIXTURE:MEASURE:D:2:V:0:1").record.position, 2);
    QCOMPARE(measures.count(), 2);
}

// begin() both restarts positions at 1 and changes which device's rows apply. The station table
// loaded earlier stays in use.
void tst_RunMeasures::beginStartsPositionsAgain()
{
    tcRunMeasures measures;
    QVERIFY(measures.loadLimits(writeFile(cStation)));
    measures.begin(cDevice);
    measures.read("TESTFIXTURE:MEASURE:A:1");
    measures.begin(cOtherDevice);
    QCOMPARE(measures.partNumber(), cOtherDevice);
    const tcRunMeasures::tsReading reading = measures.read("TESTFIXTURE:MEASURE:VBUS:5.2:V");
    QCOMPARE(reading.record.position, 1);
    // The other device has no row of its own for VBUS.
    QCOMPARE(reading.record.outcome, QString("none"));
}

// error is the exact text loadLimits must report; an empty value means the file is accepted.
void tst_RunMeasures::limitsFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error");
    QTest::newRow("good") << cStation << QString();
    // A UTF-8 byte-order mark and CR LF line ends are accepted.
    QTest::newRow("byte-order mark and CR LF") << "\xef\xbb\xbf" + cHeader + "*,A,1,2,V\r\n" << QString();
    QTest::newRow("empty file") << QByteArray() << "line 1: no header; expected part_number,name,low,high,unit";
    QTest::newRow("bad bound on line 3") << cHeader + "*,A,1,2,V\n*,B,x,2,V\n"
                                         << "line 3: low bound 'x' is not a number";
    QTest::newRow("blank lines counted") << cHeader + "\n\n*,A,1,,\n*,A,1,,\n"
                                         << "line 5: part number '*' and name 'A' already on line 4";
}

void tst_RunMeasures::limitsFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, error);
    const QString path = writeFile(content);
    tcRunMeasures measures;
    // On success the digest is of the raw bytes as written, byte-order mark and CR LF included. A
    // fresh object that refused a file has an empty digest.
    QCOMPARE(measures.loadLimits(path), error.isEmpty());
    if (error.isEmpty()) {
        QCOMPARE(measures.error(), QString());
        QCOMPARE(measures.limitsFile(), path);
        QCOMPARE(measures.limitsSha256(),
                 QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()));
    } else {
        QCOMPARE(measures.error(), error);
        QCOMPARE(measures.limitsSha256(), QString());
    }
}

// After one good load, each refused load must leave the first file's digest and its three rows in
// place. The refusals are a missing file, a bad row, a directory, an endless device and an
// oversized file.
void tst_RunMeasures::refusedFileKeepsTheTable()
{
    tcRunMeasures measures;
    const QString path = writeFile(cStation);
    QVERIFY(measures.loadLimits(path));
    const QString sum = measures.limitsSha256();
    QVERIFY(!measures.loadLimits(dir->filePath("missing.csv")));
    QVERIFY2(measures.error().startsWith("cannot be read: "), qPrintable(measures.error()));
    QVERIFY(!measures.loadLimits(writeFile(cHeader + "*,A,,,\n")));
    // A bare row with no bounds is refused with its line number.
    QCOMPARE(measures.error(), QString("line 2: neither a low nor a high bound"));
    QCOMPARE(measures.limitsSha256(), sum);
    QCOMPARE(measures.stationLimits().size(), 3);
    // A folder is no file either.
    QVERIFY(!measures.loadLimits(dir->path()));
    QVERIFY(!measures.error().isEmpty());
    // Nor is a device that never ends, or a file far beyond any station's.
    QVERIFY(!measures.loadLimits("/dev/zero"));
    // 4194304 bytes is 4 * 1024 * 1024. The endless device is expected to be refused with the size
    // message, not a read error.
    QCOMPARE(measures.error(), QString("larger than 4194304 bytes; a limits file is a few lines per measurement"));
    QByteArray large = cHeader;
    // Adds rows until the text is just over the size limit. Each name uses the running size, so no
    // two rows clash, and the size is the only reason left to refuse it.
    while (large.size() <= 4194304)
        large += "*,VDD_" + QByteArray::number(large.size()) + ",1,2,V\n";
    QVERIFY(!measures.loadLimits(writeFile(large)));
    QCOMPARE(measures.limitsSha256(), sum);
}

// An empty path is accepted and clears the table, the file name and the digest. A later line then
// gets no station limits, so its limits source is empty even for VDD_3V3.
void tst_RunMeasures::noFileNoLimits()
{
    tcRunMeasures measures;
    QVERIFY(measures.loadLimits(writeFile(cStation)));
    QVERIFY(measures.loadLimits(QString()));
    QCOMPARE(measures.limitsSha256(), QString());
    QCOMPARE(measures.limitsFile(), QString());
    QCOMPARE(measures.stationLimits().size(), 0);
    measures.begin(cDevice);
    QCOMPARE(measures.read("TESTFIXTURE:MEASURE:VDD_3V3:3.6:V").record.limitsSource, QString());
}

QTEST_GUILESS_MAIN(tst_RunMeasures)
#include "tst_runmeasures.moc"
