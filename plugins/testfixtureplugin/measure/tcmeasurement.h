#pragma once
#include "tcmeasurelimits.h"
#include <QString>

// One measurement the board's test script reports on a tagged line:
//   <token>:MEASURE:<name>:<value>[:<unit>[:<low>:<high>]]
//
// The line is read as the listener reads its other tags: the line end is
// dropped, the line is split at every ":" with empty fields kept, field 0
// (whatever precedes the first ":") is not looked at, the tag (field 1) must
// be "MEASURE" exactly, and every later field is trimmed of white space at
// both ends (QString::trimmed) before it is read. A unit cannot hold ":".
//
// - name: 1 to 64 ASCII letters, digits, '.', '_' or '-'.
// - value: a decimal number (tnMeasureNumber::read) after trimming.
// - unit: any text, possibly empty.
// - low, high: numbers or empty (no bound); given together or not at all.
//
// A line with the tag is classed in this order: a wrong number of fields
// (no value, a lone bound after the unit, more than two bounds), a bad name
// or a bad bound (not a number, low above high) make it malformed; a line
// of the right form whose value is no number is an unreadable value; all
// else is a measurement. The raw (trimmed) fields are kept in every case,
// for the message; they are outside text, to be escaped where shown.
class tcMeasurement
{
public:
    enum teKind {
        eNotMeasurement = 0, // no "MEASURE" tag: some other line
        eMeasurement = 1,    // well formed: name, value, unit, limits
        eUnreadableValue = 2, // well formed but the value is no number
        eMalformed = 3       // see problem()
    };

    static tcMeasurement parse(const QString& line);
    static bool isValidName(const QString& name);

    teKind kind() const { return sort; }
    // The name field as sent (trimmed); checked only for eMeasurement and
    // eUnreadableValue.
    QString name() const { return nameField; }
    // The value field as sent (trimmed).
    QString valueText() const { return valueField; }
    // The value read; 0 unless kind() is eMeasurement.
    double value() const { return number; }
    QString unit() const { return unitField; }
    // The script's own limits; empty when it gave none.
    tcMeasureLimits limits() const { return bounds; }
    // What is wrong with a malformed line; empty otherwise.
    QString problem() const { return fault; }

    // The tag on the wire.
    static const QString cTag;
    static constexpr int cMaxNameLength = 64;

private:
    teKind sort = eNotMeasurement;
    QString nameField;
    QString valueField;
    QString unitField;
    double number = 0;
    tcMeasureLimits bounds;
    QString fault;
};
