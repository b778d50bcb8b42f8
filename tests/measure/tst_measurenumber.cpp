// The numbers of a measurement: what is read as one, and the shortest text
// that reads back as the same double.
#include "measure/tnmeasurenumber.h"
#include <QRandomGenerator>
#include <QTest>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace {
// The significant digits of a text that text() wrote.
int significantDigits(QString text)
{
    // Strips a leading minus, the exponent part and the point, then strips leading and trailing
    // zeros, and counts what is left. For example, "-0.00000015" becomes "000000015", then "15",
    // giving 2. "1.7976931348623157e+308" gives 17. "12000000" gives 1.
    if (text.startsWith(QLatin1Char('-')))
        text.remove(0, 1);
    const int e = text.indexOf(QLatin1Char('e'));
    if (e >= 0)
        text.truncate(e);
    text.remove(QLatin1Char('.'));
    while (text.startsWith(QLatin1Char('0')))
        text.remove(0, 1);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    // "0" and "-0" strip to nothing, so they count as 1 digit rather than 0.
    return qMax(1, text.size());
}
} // namespace

class tst_MeasureNumber : public QObject
{
    Q_OBJECT
private slots:
    void read_data();
    void read();
    void text_data();
    void text();
    void textIsShortestAndExact();
};

// Readable rows give the exact double expected. Refused rows carry 0.0 only to fill the column,
// because read() checks the untouched sentinel for them instead.
void tst_MeasureNumber::read_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<double>("value");

    QTest::newRow("integer") << "42" << true << 42.0;
    QTest::newRow("zero") << "0" << true << 0.0;
    QTest::newRow("leading zeros") << "007" << true << 7.0;
    QTest::newRow("decimal") << "3.312" << true << 3.312;
    QTest::newRow("plus sign") << "+3" << true << 3.0;
    QTest::newRow("minus sign") << "-2.5" << true << -2.5;
    QTest::newRow("exponent") << "-1.5e-3" << true << -1.5e-3;
    QTest::newRow("capital exponent") << "1E6" << true << 1e6;
    QTest::newRow("signed exponent") << "1e+05" << true << 1e5;
    QTest::newRow("no whole part") << ".5" << true << 0.5;
    QTest::newRow("no fraction") << "5." << true << 5.0;
    // The 17-digit text of DBL_MAX must land exactly on DBL_MAX and not be taken as overflow.
    QTest::newRow("largest double") << "1.7976931348623157e308" << true << DBL_MAX;
    // The smallest subnormal is accepted, while "1e-400" below must be refused rather than rounded
    // to zero.
    QTest::newRow("smallest subnormal") << "5e-324" << true << 5e-324;

    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("blank") << " " << false << 0.0;
    QTest::newRow("leading blank") << " 1" << false << 0.0;
    QTest::newRow("trailing blank") << "1 " << false << 0.0;
    QTest::newRow("blank inside") << "1 000" << false << 0.0;
    QTest::newRow("decimal comma") << "1,5" << false << 0.0;
    QTest::newRow("group separator") << "1,000.5" << false << 0.0;
    QTest::newRow("underscore") << "1_000" << false << 0.0;
    QTest::newRow("hex") << "0x10" << false << 0.0;
    QTest::newRow("nan") << "nan" << false << 0.0;
    QTest::newRow("NaN") << "NaN" << false << 0.0;
    QTest::newRow("inf") << "inf" << false << 0.0;
    QTest::newRow("-inf") << "-inf" << false << 0.0;
    QTest::newRow("infinity") << "Infinity" << false << 0.0;
    QTest::newRow("sign alone") << "-" << false << 0.0;
    QTest::newRow("point alone") << "." << false << 0.0;
    QTest::newRow("two signs") << "+-1" << false << 0.0;
    QTest::newRow("two points") << "1.2.3" << false << 0.0;
    QTest::newRow("exponent without digits") << "1e" << false << 0.0;
    QTest::newRow("exponent alone") << "e5" << false << 0.0;
    QTest::newRow("fractional exponent") << "1e5.5" << false << 0.0;
    QTest::newRow("unit attached") << "3.3V" << false << 0.0;
    QTest::newRow("overflow") << "1e400" << false << 0.0;
    QTest::newRow("underflow to zero") << "1e-400" << false << 0.0;
    // Only ASCII digits count; other Unicode decimal digits are refused.
    QTest::newRow("arabic-indic digit") << QString(QChar(0x0661)) << false << 0.0;
    QTest::newRow("fullwidth digit") << QString(QChar(0xFF11)) << false << 0.0;
}

void tst_MeasureNumber::read()
{
    QFETCH(QString, text);
    QFETCH(bool, readable);
    QFETCH(double, value);

    // The sentinel shows whether a refused text wrote to the output. It is compared as -12345.0 so
    // both sides of QCOMPARE are doubles.
    double read = -12345;
    QCOMPARE(tnMeasureNumber::read(text, read), readable);
    if (readable)
        QCOMPARE(read, value);
    else
        QCOMPARE(read, -12345.0); // left alone
}

// Each value maps to the shortest text that reads back to it. The rows also pin where plain
// notation ends: 1.5e-7 and 1e20 are written plainly, while 1e-8 and 1e21 switch to exponent form,
// with "+" on positive exponents.
void tst_MeasureNumber::text_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("decimal") << 3.312 << "3.312";
    QTest::newRow("whole") << 3.0 << "3";
    QTest::newRow("negative") << -2.5 << "-2.5";
    QTest::newRow("tenth") << 0.1 << "0.1";
    // 0.1 + 0.2 is not the double nearest 0.3, so 17 significant digits are needed to tell it
    // apart.
    QTest::newRow("sum not a tenth") << 0.1 + 0.2 << "0.30000000000000004";
    QTest::newRow("third") << 1.0 / 3 << "0.3333333333333333";
    QTest::newRow("round hundred thousand") << 1e5 << "100000";
    QTest::newRow("twelve megahertz") << 12e6 << "12000000";
    QTest::newRow("long whole") << 123456789012.0 << "123456789012";
    QTest::newRow("small plain") << 1e-4 << "0.0001";
    QTest::newRow("smallest plain") << 1.5e-7 << "0.00000015";
    QTest::newRow("below plain") << 1e-8 << "1e-8";
    QTest::newRow("largest plain") << 1e20 << "100000000000000000000";
    QTest::newRow("above plain") << 1e21 << "1e+21";
    QTest::newRow("above plain with digits") << -1.5e21 << "-1.5e+21";
    QTest::newRow("zero") << 0.0 << "0";
    // Negative zero is written "0", and it still compares equal to -0.0 when read back.
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("largest double") << DBL_MAX << "1.7976931348623157e+308";
    QTest::newRow("smallest subnormal") << 5e-324 << "5e-324";
}

void tst_MeasureNumber::text()
{
    QFETCH(double, value);
    QFETCH(QString, text);

    // Besides the expected text, the row checks that read() accepts every form text() writes,
    // including "1e+21" and "5e-324".
    QCOMPARE(tnMeasureNumber::text(value), text);
    double back = 0;
    QVERIFY(tnMeasureNumber::read(text, back));
    QCOMPARE(back, value);
}

// Any finite double: the text reads back to the same bits, and one digit
// fewer would not.
void tst_MeasureNumber::textIsShortestAndExact()
{
    // A fixed seed makes every run check the same 20000 values, so a failure can be repeated.
    QRandomGenerator random(20261214);
    int checked = 0;
    while (checked < 20000) {
        // The random 64 bits are copied into a double, which reaches subnormals and both signs.
        // NaN and infinity are skipped without counting toward the 20000.
        const quint64 bits = random.generate64();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value))
            continue;
        // Half of them from the range a board measures in.
        if (checked % 2) {
            // frexp keeps the sign and a mantissa in [0.5, 1), and ldexp rescales it by 2 to a
            // power from -30 to 39. The odd-numbered values therefore lie between about 2^-31 and
            // 2^39 in size.
            int exponent = 0;
            value = std::ldexp(std::frexp(value, &exponent), int(random.bounded(-30, 40)));
        }
        ++checked;

        const QString text = tnMeasureNumber::text(value);
        double back = 0;
        QVERIFY2(tnMeasureNumber::read(text, back), qPrintable(text));
        // The == check passes for -0.0 against 0.0, which the "0" text of negative zero relies on.
        QVERIFY2(back == value, qPrintable(text));
        // The text is shortest if one fewer significant digit cannot reproduce the value. The 'e'
        // format with precision digits-2 gives digits-1 significant digits. For
        // "0.30000000000000004", 17 digits, precision 15 rounds to 0.3, which differs from the
        // value.
        const int digits = significantDigits(text);
        // With a single digit nothing shorter exists, and zero has no digits to drop.
        if (digits > 1 && value != 0)
            QVERIFY2(QString::number(value, 'e', digits - 2).toDouble() != value, qPrintable(text));
    }
}

// Runs the slots under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_MeasureNumber)
#include "tst_measurenumber.moc"
