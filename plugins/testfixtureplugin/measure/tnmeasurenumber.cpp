#include "tnmeasurenumber.h"
#include <QRegularExpression>
#include <cmath>

namespace {
// [0-9] rather than \d: \d would take digits of other scripts too.
const QRegularExpression cNumberPattern(
    QStringLiteral("\\A[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?\\z"));

// A double has 17 significant digits at most that matter.
constexpr int cMaxDigits = 17;
// Plain digits for decimal exponents in [cLowestPlain, cHighestPlain].
constexpr int cLowestPlain = -7;
constexpr int cHighestPlain = 20;
} // namespace

namespace tnMeasureNumber {

bool read(const QString& text, double& value)
{
    if (!cNumberPattern.match(text).hasMatch())
        return false;
    bool ok = false;
    const double read = text.toDouble(&ok);
    if (!ok || !std::isfinite(read))
        return false;
    value = read;
    return true;
}

bool readBound(const QString& text, std::optional<double>& bound)
{
    // Empty text leaves bound unset, so the optional stays empty.
    if (text.isEmpty())
        return true;
    double value = 0;
    if (!read(text, value))
        return false;
    bound = value;
    return true;
}

QString text(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    // Both +0 and -0 print as "0", so no "-0" appears.
    if (value == 0)
        return QStringLiteral("0");

    // The fewest significant digits that read back equal.
    QString scientific;
    // Tries 1 to 17 significant digits: 3.312 fails as "3e+00", "3.3e+00" and "3.31e+00", then
    // "3.312e+00" reads back equal. Should none match, the 17-digit form stays.
    for (int digits = 1; digits <= cMaxDigits; ++digits) {
        scientific = QString::number(value, 'e', digits - 1);
        if (scientific.toDouble() == value)
            break;
    }

    // "-d.ddde+XX" taken apart into sign, digits and exponent.
    const int e = scientific.indexOf(QLatin1Char('e'));
    const int exponent = scientific.mid(e + 1).toInt();
    QString digits = scientific.left(e);
    const bool negative = digits.startsWith(QLatin1Char('-'));
    if (negative)
        digits.remove(0, 1);
    digits.remove(QLatin1Char('.'));
    // The mantissa digits are kept without sign, point or trailing zeros, and at least one digit
    // always remains: "1.500e+03" yields "15".
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);

    QString out;
    // Outside exponents -7 to 20 the exponent form is used: 1e-8 gives "1e-8", 1.5e21 gives
    // "1.5e+21".
    if (exponent < cLowestPlain || exponent > cHighestPlain) {
        out = digits.left(1);
        if (digits.size() > 1)
            out += QLatin1Char('.') + digits.mid(1);
        out += QLatin1Char('e') + QLatin1String(exponent < 0 ? "-" : "+") + QString::number(std::abs(exponent));
    } else if (exponent < 0) {
        // Negative exponent: 0.0001 is digits "1" with exponent -4, giving "0." plus three zeros
        // plus "1".
        out = QStringLiteral("0.") + QString(-exponent - 1, QLatin1Char('0')) + digits;
    } else {
        const int whole = exponent + 1;
        // Whole digits are exponent + 1: 100000 is "1" with exponent 5, padded to "100000"; 3.312
        // with exponent 0 splits after one digit into "3.312".
        if (digits.size() <= whole) {
            out = digits + QString(whole - digits.size(), QLatin1Char('0'));
        } else {
            out = digits.left(whole) + QLatin1Char('.') + digits.mid(whole);
        }
    }
    return negative ? QLatin1Char('-') + out : out;
}

} // namespace tnMeasureNumber
