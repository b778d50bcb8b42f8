// The board's measurement line: which lines are one, the name and value
// rules, the unit and bounds, the trimming the listener does, and how a
// line that is not right is classed.
#include "measure/tcmeasurement.h"
#include <QTest>
#include <QVariant>

// Registers teKind so it can be used as a table column type.
Q_DECLARE_METATYPE(tcMeasurement::teKind)

namespace {
const QString cPrefix = QStringLiteral("TESTFIXTURE:MEASURE:");

// A bound for a table: a number, or an invalid QVariant for none.
QVariant bound(const std::optional<double>& value)
{
    return value ? QVariant(*value) : QVariant();
}
// An invalid QVariant that the tables use for "no bound".
const QVariant cNone;
} // namespace

class tst_Measurement : public QObject
{
    Q_OBJECT
private slots:
    void names_data();
    void names();
    void values_data();
    void values();
    void fields_data();
    void fields();
    void notMeasurement_data();
    void notMeasurement();
};

// The rows show a name must be 1 to 64 characters, using only ASCII letters, digits, "_", "." and
// "-". The check runs after trimming.
void tst_Measurement::names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");

    QTest::newRow("empty") << "" << false;
    QTest::newRow("blank") << "  " << false;
    QTest::newRow("one character") << "V" << true;
    QTest::newRow("64 characters") << QString(64, QLatin1Char('a')) << true;
    // One character over the 64 limit is rejected.
    QTest::newRow("65 characters") << QString(65, QLatin1Char('a')) << false;
    QTest::newRow("all allowed kinds") << "VDD_3V3.rail-A" << true;
    QTest::newRow("blank inside") << "VDD 3V3" << false;
    QTest::newRow("slash") << "VDD/3V3" << false;
    QTest::newRow("star") << "VDD*" << false;
    QTest::newRow("quote") << "VDD\"" << false;
    QTest::newRow("comma") << "VDD,3V3" << false;
    // Letters and digits outside ASCII are rejected.
    QTest::newRow("letter with accent") << QString::fromUtf8("VDD\xc3\xa9") << false;
    QTest::newRow("arabic-indic digit") << QString("VDD") + QChar(0x0661) << false;
    QTest::newRow("control character") << "VDD\x01" << false;
    // Trimmed as the listener trims its fields.
    QTest::newRow("padded") << "  VDD_3V3 " << true;
    QTest::newRow("tabs") << "\tVDD_3V3\t" << true;
    // The no-break space is trimmed like any other blank. The zero-width space below is not
    // trimmed, so it stays inside the name and makes it invalid.
    QTest::newRow("no-break space") << QString("VDD_3V3") + QChar(0x00A0) << true;
    // The length is counted after trimming, so 64 letters with padding still pass.
    QTest::newRow("64 padded") << " " + QString(64, QLatin1Char('a')) + " " << true;
    QTest::newRow("zero-width space is no blank") << QString("VDD") + QChar(0x200B) << false;
}

void tst_Measurement::names()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);

    // Each name is placed in a line with value 1.5 and unit V. The trimmed name is kept even when
    // it is rejected, and the problem text then mentions "name".
    const tcMeasurement m = tcMeasurement::parse(cPrefix + name + ":1.5:V");
    QCOMPARE(m.kind(), valid ? tcMeasurement::eMeasurement : tcMeasurement::eMalformed);
    QCOMPARE(m.name(), name.trimmed());
    QCOMPARE(tcMeasurement::isValidName(name.trimmed()), valid);
    if (!valid)
        QVERIFY(m.problem().contains("name"));
    else
        QVERIFY(m.problem().isEmpty());
}

void tst_Measurement::values_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<double>("value");

    QTest::newRow("integer") << "3" << true << 3.0;
    QTest::newRow("decimal") << "3.312" << true << 3.312;
    QTest::newRow("negative") << "-0.25" << true << -0.25;
    QTest::newRow("plus") << "+12" << true << 12.0;
    QTest::newRow("exponent") << "4.7e-6" << true << 4.7e-6;
    // The exponent may be written with a capital E and a sign: -2E+3 is -2000.
    QTest::newRow("capital exponent") << "-2E+3" << true << -2000.0;
    // Blanks around the value are the listener's trimming, not the value's.
    QTest::newRow("padded") << "  3.312 " << true << 3.312;
    QTest::newRow("tab and CR padding") << "\t3.312\r" << true << 3.312;

    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("blanks only") << "   " << false << 0.0;
    QTest::newRow("blank inside") << "3 .312" << false << 0.0;
    // The rows below are rejected: a decimal comma, hexadecimal, nan and inf, a unit stuck to the
    // number, and 1e999, which is past the range of a double.
    QTest::newRow("decimal comma") << "1,5" << false << 0.0;
    QTest::newRow("hex") << "0x10" << false << 0.0;
    QTest::newRow("nan") << "nan" << false << 0.0;
    QTest::newRow("inf") << "inf" << false << 0.0;
    QTest::newRow("negative inf") << "-inf" << false << 0.0;
    QTest::newRow("word") << "ERROR" << false << 0.0;
    QTest::newRow("with unit") << "3.3V" << false << 0.0;
    QTest::newRow("overflow") << "1e999" << false << 0.0;
}

void tst_Measurement::values()
{
    QFETCH(QString, field);
    QFETCH(bool, readable);
    QFETCH(double, value);

    // Every row uses the same line, so only the value field changes.
    const tcMeasurement m = tcMeasurement::parse(cPrefix + "VDD_3V3:" + field + ":V:3.135:3.465");
    QCOMPARE(m.kind(), readable ? tcMeasurement::eMeasurement : tcMeasurement::eUnreadableValue);
    // The name and the text as sent, for the message about it.
    QCOMPARE(m.name(), QString("VDD_3V3"));
    QCOMPARE(m.valueText(), field.trimmed());
    // An unreadable value reads as 0.0. The unit, bounds and empty problem below still hold, so an
    // unreadable value is not counted as malformed.
    QCOMPARE(m.value(), value);
    QCOMPARE(m.unit(), QString("V"));
    QCOMPARE(bound(m.limits().low), QVariant(3.135));
    QCOMPARE(bound(m.limits().high), QVariant(3.465));
    QVERIFY(m.problem().isEmpty());
}

void tst_Measurement::fields_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<tcMeasurement::teKind>("kind");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QVariant>("low");
    QTest::addColumn<QVariant>("high");
    QTest::addColumn<QString>("problem");

    const auto ok = tcMeasurement::eMeasurement;
    const auto bad = tcMeasurement::eMalformed;
    const auto unreadable = tcMeasurement::eUnreadableValue;

    // The shortest valid line: a name and a value, with no unit and no bounds.
    QTest::newRow("name and value") << cPrefix + "V:1" << ok << "" << cNone << cNone << "";
    QTest::newRow("unit") << cPrefix + "V:1:V" << ok << "V" << cNone << cNone << "";
    QTest::newRow("empty unit") << cPrefix + "V:1:" << ok << "" << cNone << cNone << "";
    QTest::newRow("unit with blanks") << cPrefix + "V:1:  deg C " << ok << "deg C" << cNone << cNone << "";
    // The unit is kept exactly as sent apart from trimming, including "%1" and quotes.
    QTest::newRow("unit of other text") << cPrefix + "V:1:%1 \"x\"" << ok << "%1 \"x\"" << cNone << cNone << "";
    QTest::newRow("both bounds") << cPrefix + "V:1:V:0.5:1.5" << ok << "V" << QVariant(0.5) << QVariant(1.5) << "";
    // Equal bounds are accepted. Only a low bound above the high bound is rejected.
    QTest::newRow("equal bounds") << cPrefix + "V:1:V:1:1" << ok << "V" << QVariant(1.0) << QVariant(1.0) << "";
    QTest::newRow("low only") << cPrefix + "V:1:V:1.2:" << ok << "V" << QVariant(1.2) << cNone << "";
    QTest::newRow("high only") << cPrefix + "V:1:V::80" << ok << "V" << cNone << QVariant(80.0) << "";
    QTest::newRow("bounds both empty") << cPrefix + "V:1:V::" << ok << "V" << cNone << cNone << "";
    QTest::newRow("bounds with empty unit") << cPrefix + "V:1::-1e3:+2e3" << ok << "" << QVariant(-1000.0)
                                            << QVariant(2000.0) << "";
    QTest::newRow("padded bounds") << cPrefix + " V : 1 : V : 0.5 : 1.5 " << ok << "V" << QVariant(0.5)
                                   << QVariant(1.5) << "";
    QTest::newRow("blank bounds are empty") << cPrefix + "V:1:V:  :\t" << ok << "V" << cNone << cNone << "";
    // The line end is no part of the high bound, so "2\r\n" reads as 2.
    QTest::newRow("line end") << cPrefix + "V:1:V:0:2\r\n" << ok << "V" << QVariant(0.0) << QVariant(2.0) << "";
    QTest::newRow("line end after unit") << cPrefix + "V:1:mV\n" << ok << "mV" << cNone << cNone << "";
    // Whatever comes before the tag on the line is ignored.
    QTest::newRow("text before the token") << "[ 12.5] " + cPrefix + "V:1:V" << ok << "V" << cNone << cNone << "";

    QTest::newRow("no name or value") << QString("TESTFIXTURE:MEASURE") << bad << "" << cNone << cNone
                                      << "no value";
    // The line end is no part of the tag either.
    QTest::newRow("tag alone with line end") << QString("TESTFIXTURE:MEASURE\r\n") << bad << "" << cNone << cNone
                                             << "no value";
    QTest::newRow("empty name field only") << cPrefix << bad << "" << cNone << cNone << "no value";
    QTest::newRow("no value") << cPrefix + "V" << bad << "" << cNone << cNone << "no value";
    // A single bound field is malformed, even when it is empty. Bounds come as two fields or not
    // at all.
    QTest::newRow("lone bound") << cPrefix + "V:1:V:1.2" << bad << "V" << cNone << cNone << "one bound";
    QTest::newRow("lone empty bound") << cPrefix + "V:1:V:" << bad << "V" << cNone << cNone << "one bound";
    // A colon in the unit makes an extra field, so the line is rejected and the unit reads as "m".
    QTest::newRow("unit holding a colon") << cPrefix + "V:1:m:s:0:1" << bad << "m" << cNone << cNone
                                          << "more fields";
    // Malformed lines report no bounds, even when both bounds parsed as numbers.
    QTest::newRow("low above high") << cPrefix + "V:1:V:2:1" << bad << "V" << cNone << cNone << "above";
    QTest::newRow("low not a number") << cPrefix + "V:1:V:x:2" << bad << "V" << cNone << cNone << "low bound";
    QTest::newRow("high not a number") << cPrefix + "V:1:V:1:nan" << bad << "V" << cNone << cNone
                                       << "high bound";
    QTest::newRow("bound with comma") << cPrefix + "V:1:V:1,5:2" << bad << "V" << cNone << cNone << "low bound";
    // The form of the line is looked at before its value.
    QTest::newRow("bad name and bad value") << cPrefix + "V V:x" << bad << "" << cNone << cNone << "name";
    // The bounds error "above" is reported instead of the bad value.
    QTest::newRow("bad bounds and bad value") << cPrefix + "V:x:V:2:1" << bad << "V" << cNone << cNone << "above";
    // When only the value fails, the line is unreadable rather than malformed. Its bounds are kept
    // and its problem text stays empty.
    QTest::newRow("bad value keeps the bounds") << cPrefix + "V:x:V:1:2" << unreadable << "V" << QVariant(1.0)
                                                << QVariant(2.0) << "";
}

void tst_Measurement::fields()
{
    QFETCH(QString, line);
    QFETCH(tcMeasurement::teKind, kind);
    QFETCH(QString, unit);
    QFETCH(QVariant, low);
    QFETCH(QVariant, high);
    QFETCH(QString, problem);

    const tcMeasurement m = tcMeasurement::parse(line);
    QCOMPARE(m.kind(), kind);
    QCOMPARE(m.unit(), unit);
    QCOMPARE(bound(m.limits().low), low);
    QCOMPARE(bound(m.limits().high), high);
    if (problem.isEmpty())
        QVERIFY2(m.problem().isEmpty(), qPrintable(m.problem()));
    else
        QVERIFY2(m.problem().contains(problem), qPrintable(m.problem()));
}

void tst_Measurement::notMeasurement_data()
{
    QTest::addColumn<QString>("line");

    QTest::newRow("empty") << "";
    QTest::newRow("no colon") << "TESTFIXTURE MEASURE V 1";
    QTest::newRow("other tag") << "TESTFIXTURE:NOTIFY:V:1";
    QTest::newRow("tag in lower case") << "TESTFIXTURE:measure:V:1";
    // The tag is compared as sent, as the listener compares its tags.
    QTest::newRow("blank before the tag") << "TESTFIXTURE: MEASURE:V:1";
    QTest::newRow("blank after the tag") << "TESTFIXTURE:MEASURE :V:1";
    QTest::newRow("tag in field 0") << "MEASURE:V:1";
    // The tag must be followed by a colon or the line's end. "TESTFIXTURE:MEASURE" alone is still
    // the tag, but it is malformed.
    QTest::newRow("longer tag") << "TESTFIXTURE:MEASUREMENT:V:1";
}

void tst_Measurement::notMeasurement()
{
    QFETCH(QString, line);
    const tcMeasurement m = tcMeasurement::parse(line);
    QCOMPARE(m.kind(), tcMeasurement::eNotMeasurement);
    // A line that is not a measurement gets no problem text.
    QVERIFY(m.problem().isEmpty());
}

QTEST_GUILESS_MAIN(tst_Measurement)
#include "tst_measurement.moc"
