#pragma once
#include <QString>
#include <optional>

// The numbers of a measurement: how the board's lines and the station's
// limits file write them, and how the fixture shows them.
namespace tnMeasureNumber {

// Reads a decimal number as the C locale writes it: an optional sign, ASCII
// digits with at most one '.', and an optional exponent ("-1.5e-3", "+2",
// ".5", "3."). The text is taken as it is, not trimmed: the caller trims
// the way its format trims. No hexadecimal, "inf" or "nan", no group or
// locale separators, no blanks inside. A number beyond a double's range
// (too large, or so small it would read as zero) is not read either.
// Returns false, leaving value alone, when the text is not such a number.
bool read(const QString& text, double& value);

// A bound of a limit: an empty text is no bound, anything else must read
// as a number. Returns false, leaving bound alone, when it does not.
bool readBound(const QString& text, std::optional<double>& bound);

// The shortest decimal text that reads back as exactly the same double:
// plain digits from 1e-7 up to below 1e21 ("3.312", "100000", "0.0001"),
// an exponent outside that ("1e-8", "1.5e+21"). Zero of either sign is "0".
QString text(double value);

} // namespace tnMeasureNumber
