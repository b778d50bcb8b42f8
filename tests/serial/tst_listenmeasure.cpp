// The board script's measurements through the listener, from a board on a
// real pseudo-terminal: each MEASURE line judged against the station's or
// the script's limits, shown as one line and its verdict, recorded with its
// place; a reading out of its limits or unreadable fails the board with its
// own code while the script goes on; lines that only look like one, and
// every other tag, are served as they always were. And in a real run: the
// station's limits file as it is at each run's start.
#include "controller/settingskeys.h"
#include "controller/tctestfixturecontrolwidget.h"
#include "measure/tnmeasurenumber.h"
#include "serialbench.h"
#include "steps/tctestlisten.h"
#include "tcsettings.h"
#include <QCryptographicHash>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {
// Runs tcTestListen against a SerialBench board on a pseudo-terminal and checks what each script
// line produces. Each case follows the same order: load a limits CSV (or none), begin the run for
// a part number, open the port, hand the script to the bench, then run the listener. It then
// compares the status log, the result, the failure list and the recorded measurements. The
// constants hold the station CSV and the expected log prefixes. described() flattens the records
// so that a whole run compares in one QCOMPARE.
const QString cTag = QStringLiteral("TESTFIXTURE");
const QString cDevice = QStringLiteral("80-004410");
const QByteArray cHeader = "part_number,name,low,high,unit\n";
// The "*" row gives VDD_3V3 the range 3.135 .. 3.465 V for any part; the TEMP row has an empty
// low, a high of 80, and matches part 80-004410 only.
const QByteArray cStation = cHeader + "*,VDD_3V3,3.135,3.465,V\n80-004410,TEMP,,80,degC\n";
const QByteArray cSuccess = "TESTFIXTURE:FINISH:SUCCESS\n";
// Every expected log begins with this line; its 2 seconds match the 2000 passed to each listener.
const QString cListening = QStringLiteral("* Listening for tag 'TESTFIXTURE' with 2 second timeout\n");
// Failure-list entries start with this prefix, followed by the same text the log shows for the
// reading.
const QString cOutside = QStringLiteral("ERR0-12 Measurement outside its limits: ");
const QString cUnreadable = QStringLiteral("ERR0-13 Measurement could not be read: ");

// An absent bound prints "-", so a missing bound stays distinct from 0; for example, a missing low
// with a high of 80 gives "-|80".
QString bound(const std::optional<double>& value)
{
    return value ? tnMeasureNumber::text(*value) : QStringLiteral("-");
}

// A record as one line: place, name, value, unit, limits, outcome, source.
QStringList described(const QVector<tcMeasureRecord>& records)
{
    QStringList lines;
    // Fields join with '|', so "1|TEMP|95|degC|-|-|none|" means place 1, no bounds, outcome none
    // and an empty limits source.
    for (const tcMeasureRecord& m : records)
        lines << QStringList{QString::number(m.position), m.name, tnMeasureNumber::text(m.value), m.unit,
                             bound(m.low), bound(m.high), m.outcome, m.limitsSource}
                     .join('|');
    return lines;
}

} // namespace

// QtTest calls init before, and cleanup after, each data row of each slot, so every row gets a
// fresh bench and temporary directory.
class tst_ListenMeasure : public QObject
{
    Q_OBJECT
private slots:
    // Skips the test when the bench cannot open a pseudo-terminal, before any directory is made.
    void init();
    void cleanup();
    void measurements_data();
    void measurements();
    void lookAlikesServedAsBefore_data();
    void lookAlikesServedAsBefore();
    void limitsFileReadAtEachRunStart();

private:
    // Returns the file's path, or an empty string if the open or a full write fails; each call
    // overwrites the same limits.csv.
    QString writeLimits(const QByteArray& content);
    std::unique_ptr<SerialBench> bench;
    std::unique_ptr<QTemporaryDir> dir;
};

void tst_ListenMeasure::init()
{
    bench.reset(new SerialBench);
    if (!bench->isReady())
        QSKIP("no pseudo-terminal available");
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

// Releases the bench first, then the temporary directory with its limits file.
void tst_ListenMeasure::cleanup()
{
    bench.reset();
    dir.reset();
}

QString tst_ListenMeasure::writeLimits(const QByteArray& content)
{
    const QString path = dir->filePath("limits.csv");
    QFile file(path);
    // A short write counts as failure, just as a failed open does.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        return QString();
    return path;
}

void tst_ListenMeasure::measurements_data()
{
    QTest::addColumn<QByteArray>("station");
    QTest::addColumn<QString>("part");
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("log");
    QTest::addColumn<QStringList>("failures");
    QTest::addColumn<QStringList>("recorded");

    // An empty station makes measurements() pass an empty path to loadLimits instead of writing a
    // file.
    const QByteArray none;
    // The station row wins over the script's 3.0 .. 3.2, so 3.312 passes; the second Pass line
    // comes from FINISH:SUCCESS.
    QTest::newRow("within the station's limits")
        << cStation << cDevice << "TESTFIXTURE:MEASURE:VDD_3V3:3.312:V:3.0:3.2\n" + cSuccess << int(ePass)
        << "* VDD_3V3 = 3.312 V (limits 3.135 .. 3.465)\n----> Pass\n----> Pass\n" << QStringList{}
        << QStringList{"1|VDD_3V3|3.312|V|3.135|3.465|pass|station"};
    // 3.5 exceeds the station's 3.465, so the reading fails even though the script's 3.6 would
    // allow it; the script still finishes with Pass.
    QTest::newRow("outside the station's limits, inside the script's")
        << cStation << cDevice << "TESTFIXTURE:MEASURE:VDD_3V3:3.5:V:3.0:3.6\n" + cSuccess << int(eFail)
        << "* VDD_3V3 = 3.5 V (limits 3.135 .. 3.465)\n----> Fail\n----> Pass\n"
        << QStringList{cOutside + "VDD_3V3 = 3.5 V (limits 3.135 .. 3.465)"}
        << QStringList{"1|VDD_3V3|3.5|V|3.135|3.465|fail|station"};
    // Part 80-004411 does not match the TEMP row, so the reading has no limits: its outcome is
    // none, its source is empty, and no verdict line is logged for it.
    QTest::newRow("the device's own row; another device has none")
        << cStation << "80-004411" << "TESTFIXTURE:MEASURE:TEMP:95:degC\n" + cSuccess << int(ePass)
        << "* TEMP = 95 degC (no limits)\n----> Pass\n" << QStringList{}
        << QStringList{"1|TEMP|95|degC|-|-|none|"};
    // Without a station file the script's bounds are used; 3.0 prints as "3" through
    // tnMeasureNumber::text.
    QTest::newRow("the script's limits without a station file")
        << none << cDevice << "TESTFIXTURE:MEASURE:VDD_3V3:3.5:V:3.0:3.6\n" + cSuccess << int(ePass)
        << "* VDD_3V3 = 3.5 V (limits 3 .. 3.6)\n----> Pass\n----> Pass\n" << QStringList{}
        << QStringList{"1|VDD_3V3|3.5|V|3|3.6|pass|script"};
    // The empty low field in "::0.5" gives an upper bound only, shown as "<= 0.5" and recorded
    // with low "-".
    QTest::newRow("outside the script's limits")
        << none << cDevice << "TESTFIXTURE:MEASURE:IOUT:0.61:A::0.5\n" + cSuccess << int(eFail)
        << "* IOUT = 0.61 A (limits <= 0.5)\n----> Fail\n----> Pass\n"
        << QStringList{cOutside + "IOUT = 0.61 A (limits <= 0.5)"}
        << QStringList{"1|IOUT|0.61|A|-|0.5|fail|script"};
    // 1.2e7 is shown and recorded as 12000000.
    QTest::newRow("no limits anywhere: no verdict line")
        << cStation << cDevice << "TESTFIXTURE:MEASURE:FREQ:1.2e7:Hz\n" + cSuccess << int(ePass)
        << "* FREQ = 12000000 Hz (no limits)\n----> Pass\n" << QStringList{}
        << QStringList{"1|FREQ|12000000|Hz|-|-|none|"};
    // The unreadable VDD_3V3 gets a Fail line but no record, so TEMP takes place 1. TEMP has no
    // unit of its own and gets degC from the station row.
    QTest::newRow("unreadable value fails, the script goes on")
        << cStation << cDevice
        << "TESTFIXTURE:MEASURE:VDD_3V3:3.3x:V\nTESTFIXTURE:MEASURE:TEMP:41\n" + cSuccess << int(eFail)
        << "* " + cUnreadable + "VDD_3V3 = '3.3x'\n----> Fail\n* TEMP = 41 degC (limits <= 80)\n----> Pass\n"
           "----> Pass\n"
        << QStringList{cUnreadable + "VDD_3V3 = '3.3x'"} << QStringList{"1|TEMP|41|degC|-|80|pass|station"};
    // A single bound field makes the line malformed; it fails with ERR0-13 and records nothing.
    QTest::newRow("malformed line fails")
        << cStation << cDevice << "TESTFIXTURE:MEASURE:VDD_3V3:3.3:V:3.0\n" + cSuccess << int(eFail)
        << "* " + cUnreadable + "VDD_3V3: one bound field; low and high come together (either may be empty)\n"
           "----> Fail\n----> Pass\n"
        << QStringList{cUnreadable + "VDD_3V3: one bound field; low and high come together (either may be empty)"}
        << QStringList{};
    // Only readable measurements take places 1..3. A's unit stays empty. Failures keep arrival
    // order among PARTIALFAIL and FINISH:FAIL. TEMP at exactly 80 passes, so the high bound is
    // inclusive.
    QTest::newRow("places in the order sent, failures in theirs")
        << cStation << cDevice
        << QByteArray("TESTFIXTURE:MEASURE:A:1\nTESTFIXTURE:MEASURE:VDD_3V3:3.0:V\nTESTFIXTURE:PARTIALFAIL:ERR260-1 LED\n"
                      "TESTFIXTURE:MEASURE:B:x\nTESTFIXTURE:MEASURE:TEMP:80.0\nTESTFIXTURE:FINISH:FAIL:ERR260-3 hub\n")
        << int(eFail)
        << "* A = 1 (no limits)\n* VDD_3V3 = 3 V (limits 3.135 .. 3.465)\n----> Fail\n"
           "* PARTIALFAIL:ERR260-1 LED\n----> Fail\n* " + cUnreadable + "B = 'x'\n----> Fail\n"
           "* TEMP = 80 degC (limits <= 80)\n----> Pass\n* FAIL:ERR260-3 hub\n----> Fail\n"
        << QStringList{cOutside + "VDD_3V3 = 3 V (limits 3.135 .. 3.465)", "ERR260-1 LED", cUnreadable + "B = 'x'",
                       "ERR260-3 hub"}
        << QStringList{"1|A|1||-|-|none|", "2|VDD_3V3|3|V|3.135|3.465|fail|station",
                       "3|TEMP|80|degC|-|80|pass|station"};
    // The tag is found after leading text; tabs and blanks around fields and the trailing CR are
    // dropped.
    QTest::newRow("tabs, CR LF and text before the tag")
        << cStation << cDevice << "rail TESTFIXTURE:MEASURE:\tVDD_3V3\t: 3.3 :V\r\n" + cSuccess << int(ePass)
        << "* VDD_3V3 = 3.3 V (limits 3.135 .. 3.465)\n----> Pass\n----> Pass\n" << QStringList{}
        << QStringList{"1|VDD_3V3|3.3|V|3.135|3.465|pass|station"};
    // A tag 70,000 characters into its line is still found and judged.
    QTest::newRow("after 70,000 characters on its line")
        << cStation << cDevice << QByteArray(70000, '.') + "TESTFIXTURE:MEASURE:VDD_3V3:3.6:V\n" + cSuccess
        << int(eFail) << "* VDD_3V3 = 3.6 V (limits 3.135 .. 3.465)\n----> Fail\n----> Pass\n"
        << QStringList{cOutside + "VDD_3V3 = 3.6 V (limits 3.135 .. 3.465)"}
        << QStringList{"1|VDD_3V3|3.6|V|3.135|3.465|fail|station"};
    // The escape byte in the unit appears as the text \x1b in the log, the failure and the record.
    QTest::newRow("a unit from outside is shown and kept visible")
        << none << cDevice << "TESTFIXTURE:MEASURE:V:5:V\x1b[2J:0:1\n" + cSuccess << int(eFail)
        << "* V = 5 V\\x1b[2J (limits 0 .. 1)\n----> Fail\n----> Pass\n"
        << QStringList{cOutside + "V = 5 V\\x1b[2J (limits 0 .. 1)"}
        << QStringList{"1|V|5|V\\x1b[2J|0|1|fail|script"};
}

// Limits are loaded and the run begun for the part before the listener runs, since a reading's
// limits depend on both.
void tst_ListenMeasure::measurements()
{
    QFETCH(QByteArray, station);
    QFETCH(QString, part);
    QFETCH(QByteArray, script);
    QFETCH(int, result);
    QFETCH(QString, log);
    QFETCH(QStringList, failures);
    QFETCH(QStringList, recorded);

    QVERIFY(bench->panel()->runMeasures().loadLimits(station.isEmpty() ? QString() : writeLimits(station)));
    bench->panel()->runMeasures().begin(part);
    QVERIFY(bench->openPort());
    tcTestListen listener(bench->panel(), cTag, 2000);
    bench->writeOnAnnouncement(&listener, script);

    const int got = listener.runTest();
    // QVERIFY2 prints the whole log when it differs, which a plain compare of long strings would
    // not show.
    QVERIFY2(bench->statusLog() == cListening + log, qPrintable(bench->statusLog()));
    QCOMPARE(got, result);
    QCOMPARE(bench->panel()->failureList(), failures);
    QCOMPARE(described(bench->panel()->lastRunRecord().measurements), recorded);
    // Nothing goes back to the board for a measurement.
    bench->panel()->serialWriteLine("END");
    // The board must receive exactly this marker, so any byte written to it during the run would
    // make received() differ.
    QVERIFY(bench->board().waitForReceived("END\n"));
    QCOMPARE(bench->board().received(), QByteArray("END\n"));
    // No dialog may appear for any of these cases, failures included.
    QVERIFY(bench->dialogs().seen().isEmpty());
}

// Every row loads the station limits, yet none of these lines may create a record.
void tst_ListenMeasure::lookAlikesServedAsBefore_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("log");
    QTest::addColumn<QStringList>("failures");

    // MEASUREMENT is a different tag, so the full line is logged with its tag and passes as any
    // unknown tag does.
    QTest::newRow("another tag that starts with the word")
        << "TESTFIXTURE:MEASUREMENT:VDD_3V3:9:V\n" + cSuccess << int(ePass)
        << "* TESTFIXTURE:MEASUREMENT:VDD_3V3:9:V\n----> Pass\n" << QStringList{};
    QTest::newRow("the word inside a script's own tag")
        << "TESTFIXTURE:Supply MEASURE done:VDD_3V3:abc\n" + cSuccess << int(ePass)
        << "* TESTFIXTURE:Supply MEASURE done:VDD_3V3:abc\n----> Pass\n" << QStringList{};
    QTest::newRow("the word in lower case")
        << "TESTFIXTURE:measure:VDD_3V3:abc\n" + cSuccess << int(ePass)
        << "* TESTFIXTURE:measure:VDD_3V3:abc\n----> Pass\n" << QStringList{};
    QTest::newRow("blanks around the tag: not the tag, as for every tag")
        << "TESTFIXTURE: MEASURE :VDD_3V3:abc\n" + cSuccess << int(ePass)
        << "* TESTFIXTURE: MEASURE :VDD_3V3:abc\n----> Pass\n" << QStringList{};
    // Lines without the script's tag add nothing to the log; only FINISH:SUCCESS logs its Pass.
    QTest::newRow("the word without the script's tag is console text")
        << "MEASURE:VDD_3V3:abc\nchecking MEASURE rails\n" + cSuccess << int(ePass) << "----> Pass\n"
        << QStringList{};
    // The reason is kept whole, colons included, and fails the board without being read as a
    // measurement.
    QTest::newRow("the word in a partial failure's reason")
        << "TESTFIXTURE:PARTIALFAIL:MEASURE:VDD_3V3:abc\n" + cSuccess << int(eFail)
        << "* PARTIALFAIL:MEASURE:VDD_3V3:abc\n----> Fail\n----> Pass\n" << QStringList{"MEASURE:VDD_3V3:abc"};
    QTest::newRow("the word in a final failure's reason")
        << QByteArray("TESTFIXTURE:FINISH:FAIL:MEASURE:VDD_3V3\n") << int(eFail)
        << "* FAIL:MEASURE:VDD_3V3\n----> Fail\n" << QStringList{"MEASURE:VDD_3V3"};
    // An unknown verdict fails with ERR0-11; no Pass line follows, since the FINISH line ends the
    // script.
    QTest::newRow("the word as a verdict")
        << QByteArray("TESTFIXTURE:FINISH:MEASURE:1\n") << int(eFail)
        << "* ERR0-11 The test script's verdict could not be read: 'MEASURE'\n----> Fail\n"
        << QStringList{"ERR0-11 The test script's verdict could not be read: 'MEASURE'"};
}

void tst_ListenMeasure::lookAlikesServedAsBefore()
{
    QFETCH(QByteArray, script);
    QFETCH(int, result);
    QFETCH(QString, log);
    QFETCH(QStringList, failures);

    QVERIFY(bench->panel()->runMeasures().loadLimits(writeLimits(cStation)));
    bench->panel()->runMeasures().begin(cDevice);
    QVERIFY(bench->openPort());
    tcTestListen listener(bench->panel(), cTag, 2000);
    bench->writeOnAnnouncement(&listener, script);
    QCOMPARE(int(listener.runTest()), result);
    QCOMPARE(bench->statusLog(), cListening + log);
    QCOMPARE(bench->panel()->failureList(), failures);
    QVERIFY(bench->panel()->lastRunRecord().measurements.isEmpty());
    // A zero count shows that no look-alike line was counted, even one that was not recorded.
    QCOMPARE(bench->panel()->runMeasures().count(), 0);
}

// The engineer's file as it is when each run starts: a run sees the limits
// changed since the last one, and records the hash of the bytes it read.
void tst_ListenMeasure::limitsFileReadAtEachRunStart()
{
    const QString path = writeLimits(cStation);
    // The limits file now comes from the fixture setting, so each run reads the file itself rather
    // than limits loaded directly.
    TestEnv::setFixture(tnSettingsKeys::cLimitsFileKey, path);
    // Yields eNone when runInsideRun reports no run, so a run that never happened fails the
    // comparison below.
    const auto runWithReading = [this](const QByteArray& line) {
        teTestResult result = eNone;
        const bool ran = bench->runInsideRun([&] {
            tcTestListen listener(bench->panel(), cTag, 2000);
            bench->writeOnAnnouncement(&listener, line + cSuccess);
            result = listener.runTest();
        });
        return ran ? result : eNone;
    };
    // 3.4 lies inside 3.135 .. 3.465, so the first run passes.
    QCOMPARE(runWithReading("TESTFIXTURE:MEASURE:VDD_3V3:3.4:V\n"), ePass);
    const tcRunRecord first = bench->panel()->lastRunRecord();
    QCOMPARE(described(first.measurements), QStringList{"1|VDD_3V3|3.4|V|3.135|3.465|pass|station"});
    // The trace holds the lowercase hex SHA-256 of the exact bytes written for this run.
    QCOMPARE(first.trace.limitsFileSha256,
             QString::fromLatin1(QCryptographicHash::hash(cStation, QCryptographicHash::Sha256).toHex()));
    QVERIFY(first.failures.isEmpty());

    // The tighter range 3.2 .. 3.35 puts the same 3.4 reading above the high bound.
    const QByteArray tighter = cHeader + "*,VDD_3V3,3.2,3.35,V\n";
    // The same path is rewritten in place, so only a fresh read at the next run's start can see
    // the change.
    QCOMPARE(writeLimits(tighter), path);
    QCOMPARE(runWithReading("TESTFIXTURE:MEASURE:VDD_3V3:3.4:V\n"), eFail);
    const tcRunRecord second = bench->panel()->lastRunRecord();
    // Places start again with each run.
    QCOMPARE(described(second.measurements), QStringList{"1|VDD_3V3|3.4|V|3.2|3.35|fail|station"});
    QCOMPARE(second.trace.limitsFileSha256,
             QString::fromLatin1(QCryptographicHash::hash(tighter, QCryptographicHash::Sha256).toHex()));
    // contains() is used because the run may record other failures besides this one.
    QVERIFY(second.failures.contains(cOutside + "VDD_3V3 = 3.4 V (limits 3.2 .. 3.35)"));
}

QTEST_MAIN(tst_ListenMeasure)
#include "tst_listenmeasure.moc"
