/*
 * Parses one tagged script line into a tcMeasurement by splitting it at colons. It then checks the
 * field count, name, bounds and value in a fixed order, stopping at the first fault.
 */
#include "tcmeasurement.h"
#include "tnmeasurenumber.h"
#include <QRegularExpression>
#include <QStringList>

const QString tcMeasurement::cTag = QStringLiteral("MEASURE");

namespace {
const QChar cFieldSeparator = QLatin1Char(':');
// Anchored at both ends, so the whole name must match, 1 to 64 characters.
const QRegularExpression cNamePattern(QStringLiteral("\\A[A-Za-z0-9._-]{1,%1}\\z").arg(tcMeasurement::cMaxNameLength));

enum { cTagField = 1, cNameField = 2, cValueField = 3, cUnitField = 4, cLowField = 5, cHighField = 6 };

const QString cNoValue = QStringLiteral("no value field");
const QString cLoneBound = QStringLiteral("one bound field; low and high come together (either may be empty)");
const QString cTooManyFields = QStringLiteral("more fields than name, value, unit, low and high");
const QString cBadName = QStringLiteral("name is not 1 to %1 letters, digits, '.', '_' or '-'").arg(tcMeasurement::cMaxNameLength);
const QString cBadLow = QStringLiteral("low bound is not a number");
const QString cBadHigh = QStringLiteral("high bound is not a number");
const QString cInverted = QStringLiteral("low bound is above high bound");

// As the listener: the line end is not part of the last field.
QString withoutLineEnd(const QString& line)
{
    int end = line.size();
    // Strips every trailing CR and LF, so a line ending in "\r\n" loses both.
    while (end > 0 && (line.at(end - 1) == QLatin1Char('\n') || line.at(end - 1) == QLatin1Char('\r')))
        --end;
    return line.left(end);
}
} // namespace

bool tcMeasurement::isValidName(const QString& name)
{
    return cNamePattern.match(name).hasMatch();
}

tcMeasurement tcMeasurement::parse(const QString& line)
{
    tcMeasurement m;
    const QStringList fields = withoutLineEnd(line).split(cFieldSeparator, Qt::KeepEmptyParts, Qt::CaseSensitive);
    // A line without the tag returns a default object: kind eNotMeasurement, with every field
    // empty.
    if (fields.size() <= cTagField || fields.at(cTagField) != cTag)
        return m;

    // A missing field reads as empty, the same as an empty one.
    auto field = [&fields](int i) { return i < fields.size() ? fields.at(i).trimmed() : QString(); };
    m.nameField = field(cNameField);
    m.valueField = field(cValueField);
    m.unitField = field(cUnitField);
    auto malformed = [&m](const QString& problem) {
        m.sort = eMalformed;
        // Bounds are cleared so a malformed line never reports limits read before the fault.
        m.bounds = tcMeasureLimits();
        m.fault = problem;
        return m;
    };

    // Field counts: "t:MEASURE:v" has 3 fields, so no value; "t:MEASURE:v:1:V:0" has 6, a lone
    // bound; 7 is the most, with both bounds.
    if (fields.size() <= cValueField)
        return malformed(cNoValue);
    if (fields.size() == cLowField + 1)
        return malformed(cLoneBound);
    if (fields.size() > cHighField + 1)
        return malformed(cTooManyFields);
    if (!isValidName(m.nameField))
        return malformed(cBadName);
    if (!tnMeasureNumber::readBound(field(cLowField), m.bounds.low))
        return malformed(cBadLow);
    if (!tnMeasureNumber::readBound(field(cHighField), m.bounds.high))
        return malformed(cBadHigh);
    if (m.bounds.isInverted())
        return malformed(cInverted);
    // Only a line of the right form reaches the value check; a line with an unreadable value keeps
    // its limits.
    m.sort = tnMeasureNumber::read(m.valueField, m.number) ? eMeasurement : eUnreadableValue;
    return m;
}
