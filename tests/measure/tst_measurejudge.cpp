// A measurement held to its limits: whose limits apply, the outcome at and
// beyond the bounds, the unit shown, the words the records keep, and the
// line shown for it.
#include "measure/tcmeasurement.h"
#include "measure/tcstationlimits.h"
#include "measure/tnmeasurejudge.h"
#include <QTest>
#include <QVariant>
#include <cmath>

namespace {
// Header of the station limits CSV. Each table builds its rows by appending lines to it. An empty
// unit column means the row gives no unit.
const QByteArray cHeader = "part_number,name,low,high,unit\n";
// cOtherDevice has no row of its own in any table, so only "*" rows can apply to it.
const QString cDevice = QStringLiteral("80-004410");
const QString cOtherDevice = QStringLiteral("80-000001");

// Maps an optional bound to a QVariant so it can be compared with the table columns, where an
// invalid QVariant means no bound.
QVariant bound(const std::optional<double>& value)
{
    return value ? QVariant(*value) : QVariant();
}

std::optional<double> optionalBound(const QVariant& value)
{
    return value.isValid() ? std::optional<double>(value.toDouble()) : std::nullopt;
}

// Builds a line for the measurement named VDD. For example, line("3.5", ":V:3:4") gives value 3.5,
// unit V, low 3 and high 4, while line("3.5", "") has no unit field at all.
QString line(const QString& value, const QString& rest)
{
    return "TESTFIXTURE:MEASURE:VDD:" + value + rest;
}
} // namespace

class tst_MeasureJudge : public QObject
{
    Q_OBJECT
private slots:
    void judge_data();
    void judge();
    void notMeasured_data();
    void notMeasured();
    void words();
    void text_data();
    void text();
    void lineToText();
};

// An empty station column means no limits file is parsed. An empty source word goes with the
// outcome "none".
void tst_MeasureJudge::judge_data()
{
    QTest::addColumn<QByteArray>("station");
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QVariant>("low");
    QTest::addColumn<QVariant>("high");
    QTest::addColumn<QString>("unit");

    const QVariant none;
    // The nearest doubles just outside 3 and 4, printed with 17 significant digits so they parse
    // back exactly. Failing them shows the bounds are compared with no tolerance.
    const QString below3 = QString::number(std::nextafter(3.0, 0.0), 'g', 17);
    const QString above4 = QString::number(std::nextafter(4.0, 5.0), 'g', 17);

    // The script's own limits, inclusive.
    QTest::newRow("script, inside") << QByteArray() << cDevice << line("3.5", ":V:3:4") << "pass" << "script" << QVariant(3.0)
                                    << QVariant(4.0) << "V";
    // Values that are exactly on a bound, written as "3" or "4.0", still pass.
    QTest::newRow("script, at low") << QByteArray() << cDevice << line("3", ":V:3:4") << "pass" << "script" << QVariant(3.0)
                                    << QVariant(4.0) << "V";
    QTest::newRow("script, at high") << QByteArray() << cDevice << line("4.0", ":V:3:4") << "pass" << "script"
                                     << QVariant(3.0) << QVariant(4.0) << "V";
    QTest::newRow("script, just below") << QByteArray() << cDevice << line(below3, ":V:3:4") << "fail" << "script"
                                        << QVariant(3.0) << QVariant(4.0) << "V";
    QTest::newRow("script, just above") << QByteArray() << cDevice << line(above4, ":V:3:4") << "fail" << "script"
                                        << QVariant(3.0) << QVariant(4.0) << "V";
    // An empty high field leaves only a low bound, so any value at or above 1.2 passes.
    QTest::newRow("script, low only, at it") << QByteArray() << cDevice << line("1.2", ":V:1.2:") << "pass" << "script"
                                             << QVariant(1.2) << none << "V";
    QTest::newRow("script, low only, under") << QByteArray() << cDevice << line("1.1", ":V:1.2:") << "fail" << "script"
                                             << QVariant(1.2) << none << "V";
    QTest::newRow("script, high only, huge") << QByteArray() << cDevice << line("1e300", ":V::80") << "fail" << "script"
                                             << none << QVariant(80.0) << "V";
    // With no low bound, even -1e300 is within limits.
    QTest::newRow("script, high only, negative") << QByteArray() << cDevice << line("-1e300", ":V::80") << "pass"
                                                 << "script" << none << QVariant(80.0) << "V";
    QTest::newRow("no limits") << QByteArray() << cDevice << line("3.5", ":V") << "none" << "" << none << none << "V";
    // Two empty bound fields judge the same as no bound fields: outcome "none" and no source.
    QTest::newRow("empty script bounds") << QByteArray() << cDevice << line("3.5", ":V::") << "none" << "" << none
                                         << none << "V";
    QTest::newRow("no unit, no limits") << QByteArray() << cDevice << line("3.5", "") << "none" << "" << none << none
                                        << "";

    // The station's row replaces the script's limits entirely.
    const QByteArray star = cHeader + "*,VDD,3.3,3.4,\n";
    QTest::newRow("station fails what the script passes") << star << cDevice << line("3.5", ":V:3:4") << "fail"
                                                           << "station" << QVariant(3.3) << QVariant(3.4) << "V";
    // The station row decides alone: 3.35 passes 3.3..3.4 even though the script's 5..6 would fail
    // it.
    QTest::newRow("station passes what the script fails") << star << cDevice << line("3.35", ":V:5:6") << "pass"
                                                           << "station" << QVariant(3.3) << QVariant(3.4) << "V";
    QTest::newRow("station without script limits") << star << cDevice << line("3.35", ":V") << "pass" << "station"
                                                   << QVariant(3.3) << QVariant(3.4) << "V";
    // No unit anywhere: the line has no unit field and the row's unit column is empty.
    QTest::newRow("station at its high bound") << star << cDevice << line("3.4", "") << "pass" << "station"
                                               << QVariant(3.3) << QVariant(3.4) << "";
    const QByteArray highOnly = cHeader + "*,VDD,,10,\n";
    // The row's high bound of 10 applies, and its empty low bound stays empty. The script's low
    // bound of 4 would fail 3 but is not used.
    QTest::newRow("station's one bound, script's other unused") << highOnly << cDevice << line("3", ":V:4:5")
                                                                << "pass" << "station" << none << QVariant(10.0) << "V";
    // A row for another name or another part number leaves the script's limits in force.
    QTest::newRow("station row of another name") << cHeader + "*,IDD,0,1,A\n" << cDevice << line("3.5", ":V:3:4")
                                                 << "pass" << "script" << QVariant(3.0) << QVariant(4.0) << "V";
    QTest::newRow("station row of another device") << cHeader + "80-000001,VDD,0,1,V\n" << cDevice
                                                   << line("3.5", ":V:3:4") << "pass" << "script" << QVariant(3.0)
                                                   << QVariant(4.0) << "V";

    // A device's own row wins over "*", in either order in the file.
    const QByteArray both = cHeader + "*,VDD,0,1,V\n80-004410,VDD,3,4,mV\n";
    const QByteArray bothOwnFirst = cHeader + "80-004410,VDD,3,4,mV\n*,VDD,0,1,V\n";
    QTest::newRow("own row") << both << cDevice << line("3.5", ":V") << "pass" << "station" << QVariant(3.0)
                             << QVariant(4.0) << "mV";
    QTest::newRow("own row first") << bothOwnFirst << cDevice << line("3.5", ":V") << "pass" << "station"
                                   << QVariant(3.0) << QVariant(4.0) << "mV";
    // cOtherDevice falls back to the "*" row, so 3.5 fails 0..1 and the unit is that row's V.
    QTest::newRow("other device gets star") << both << cOtherDevice << line("3.5", ":V") << "fail" << "station"
                                            << QVariant(0.0) << QVariant(1.0) << "V";

    // The unit: the station row's when it gives one.
    QTest::newRow("station unit") << cHeader + "*,VDD,3,4,mV\n" << cDevice << line("3.5", ":V") << "pass" << "station"
                                  << QVariant(3.0) << QVariant(4.0) << "mV";
    // An empty unit in the station row keeps the line's own V.
    QTest::newRow("station without unit") << cHeader + "*,VDD,3,4,\n" << cDevice << line("3.5", ":V") << "pass"
                                          << "station" << QVariant(3.0) << QVariant(4.0) << "V";
}

void tst_MeasureJudge::judge()
{
    QFETCH(QByteArray, station);
    QFETCH(QString, part);
    QFETCH(QString, line);
    QFETCH(QString, outcome);
    QFETCH(QString, source);
    QFETCH(QVariant, low);
    QFETCH(QVariant, high);
    QFETCH(QString, unit);

    // A default tcStationLimits, with nothing parsed, stands for having no station file.
    tcStationLimits limits;
    if (!station.isEmpty())
        QVERIFY2(limits.parse(station), qPrintable(limits.error()));
    const tcMeasurement m = tcMeasurement::parse(line);
    // Every row must parse as a reading before it is judged.
    QCOMPARE(m.kind(), tcMeasurement::eMeasurement);

    const tnMeasureJudge::tcVerdict verdict = tnMeasureJudge::judge(m, part, limits);
    QCOMPARE(tnMeasureJudge::outcomeWord(verdict.outcome), outcome);
    QCOMPARE(tnMeasureJudge::sourceWord(verdict.source), source);
    QCOMPARE(bound(verdict.limits.low), low);
    QCOMPARE(bound(verdict.limits.high), high);
    QCOMPARE(verdict.unit, unit);
}

void tst_MeasureJudge::notMeasured_data()
{
    QTest::addColumn<QString>("line");
    // The rows cover an unreadable value, bounds with low above high, and a NOTIFY tag instead of
    // MEASURE.
    QTest::newRow("unreadable value") << line("x", ":V:0:1");
    QTest::newRow("malformed") << line("0.5", ":V:1:0");
    QTest::newRow("other tag") << QString("TESTFIXTURE:NOTIFY:VDD:0.5");
}

// Only a reading is judged: nothing else passes, even against a station row.
void tst_MeasureJudge::notMeasured()
{
    QFETCH(QString, line);
    tcStationLimits limits;
    // This "*" row would pass any readable value up to 1e300, so a pass here would show a
    // non-reading being judged.
    QVERIFY(limits.parse(cHeader + "*,VDD,,1e300,\n"));
    const tnMeasureJudge::tcVerdict verdict = tnMeasureJudge::judge(tcMeasurement::parse(line), cDevice, limits);
    QCOMPARE(verdict.outcome, tnMeasureJudge::eNoLimits);
    QCOMPARE(verdict.source, tnMeasureJudge::eNoSource);
    QVERIFY(verdict.limits.isEmpty());
}

void tst_MeasureJudge::words()
{
    QCOMPARE(tnMeasureJudge::outcomeWord(tnMeasureJudge::eWithinLimits), QString("pass"));
    QCOMPARE(tnMeasureJudge::outcomeWord(tnMeasureJudge::eOutsideLimits), QString("fail"));
    QCOMPARE(tnMeasureJudge::outcomeWord(tnMeasureJudge::eNoLimits), QString("none"));
    QCOMPARE(tnMeasureJudge::sourceWord(tnMeasureJudge::eStation), QString("station"));
    QCOMPARE(tnMeasureJudge::sourceWord(tnMeasureJudge::eScript), QString("script"));
    QCOMPARE(tnMeasureJudge::sourceWord(tnMeasureJudge::eNoSource), QString(""));
}

void tst_MeasureJudge::text_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QVariant>("low");
    QTest::addColumn<QVariant>("high");
    QTest::addColumn<QString>("text");

    const QVariant none;
    // The expected form is "name = value unit (limits …)". The unit and its blank are left out
    // when the unit is empty.
    QTest::newRow("both bounds") << "VDD_3V3" << 3.312 << "V" << QVariant(3.135) << QVariant(3.465)
                                 << "VDD_3V3 = 3.312 V (limits 3.135 .. 3.465)";
    QTest::newRow("no unit") << "VDD_3V3" << 3.312 << "" << QVariant(3.135) << QVariant(3.465)
                             << "VDD_3V3 = 3.312 (limits 3.135 .. 3.465)";
    // 12e6 is written out as 12000000, not in exponent form.
    QTest::newRow("no limits") << "FREQ" << 12e6 << "Hz" << none << none << "FREQ = 12000000 Hz (no limits)";
    QTest::newRow("low only") << "VBUS" << 5.02 << "V" << QVariant(1.2) << none << "VBUS = 5.02 V (limits >= 1.2)";
    QTest::newRow("high only") << "TEMP" << 41.0 << "" << none << QVariant(80.0) << "TEMP = 41 (limits <= 80)";
    // Small values use an exponent written without a plus sign or leading zeros, such as -1.5e-9.
    QTest::newRow("negative and exponent") << "I_LEAK" << -1.5e-9 << "A" << QVariant(-1e-8) << QVariant(1e-8)
                                           << "I_LEAK = -1.5e-9 A (limits -1e-8 .. 1e-8)";
    // The sum is shown with as many digits as it takes to tell it from 0.3, while the bounds keep
    // their short form.
    QTest::newRow("sum shown exactly") << "X" << 0.1 + 0.2 << "" << QVariant(0.3) << QVariant(0.3)
                                       << "X = 0.30000000000000004 (limits 0.3 .. 0.3)";
    QTest::newRow("unit with blank") << "T" << 21.5 << "deg C" << none << none << "T = 21.5 deg C (no limits)";
    // The ESC character is shown as the four characters \x1b, so the shown text holds no control
    // character.
    QTest::newRow("unit from outside shown") << "T" << 1.0 << "V\x1b[2J" << none << none
                                             << "T = 1 V\\x1b[2J (no limits)";
    // "%1" in the unit appears as written and is not replaced with anything.
    QTest::newRow("placeholder in unit") << "T" << 1.0 << "%1" << QVariant(0.0) << QVariant(2.0)
                                         << "T = 1 %1 (limits 0 .. 2)";
}

void tst_MeasureJudge::text()
{
    QFETCH(QString, name);
    QFETCH(double, value);
    QFETCH(QString, unit);
    QFETCH(QVariant, low);
    QFETCH(QVariant, high);
    QFETCH(QString, text);

    tcMeasureLimits limits;
    limits.low = optionalBound(low);
    limits.high = optionalBound(high);
    QCOMPARE(tnMeasureJudge::text(name, value, unit, limits), text);
}

// From the board's line to the shown one, with the station's limits.
void tst_MeasureJudge::lineToText()
{
    tcStationLimits limits;
    QVERIFY(limits.parse(cHeader + "80-004410,VDD_3V3,3.135,3.465,\n"));
    // Blanks around every field and the CRLF are trimmed. The value "3.3120" is shown as 3.312.
    const tcMeasurement m = tcMeasurement::parse("TESTFIXTURE:MEASURE: VDD_3V3 : 3.3120 : V : 3 : 4 \r\n");
    const tnMeasureJudge::tcVerdict verdict = tnMeasureJudge::judge(m, cDevice, limits);
    QCOMPARE(tnMeasureJudge::text(m, verdict), QString("VDD_3V3 = 3.312 V (limits 3.135 .. 3.465)"));
    // cOtherDevice has no row here, so the script's 3 and 4 are shown, without decimals.
    const tnMeasureJudge::tcVerdict scripts = tnMeasureJudge::judge(m, cOtherDevice, limits);
    QCOMPARE(tnMeasureJudge::text(m, scripts), QString("VDD_3V3 = 3.312 V (limits 3 .. 4)"));
}

QTEST_GUILESS_MAIN(tst_MeasureJudge)
#include "tst_measurejudge.moc"
