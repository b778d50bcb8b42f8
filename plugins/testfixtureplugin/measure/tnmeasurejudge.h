#pragma once
#include "tcmeasurelimits.h"
#include <QString>

class tcMeasurement;
class tcStationLimits;

// A measurement held to its limits, and the line that shows it.
namespace tnMeasureJudge {

enum teOutcome {
    eNoLimits = 0,      // "none": no limits anywhere
    eWithinLimits = 1,  // "pass": inside the limits, bounds included
    eOutsideLimits = 2  // "fail"
};

enum teLimitsSource {
    eNoSource = 0,  // ""
    eScript = 1,    // "script": the board's line gave them
    eStation = 2    // "station": the station's limits file
};

struct tcVerdict
{
    tcMeasureLimits limits; // the limits applied; empty with eNoLimits
    teOutcome outcome = eNoLimits;
    teLimitsSource source = eNoSource;
    QString unit;           // the unit to show
};

// The station's row for the device's part number (its own, else "*")
// replaces the script's limits entirely, bounds and all; else the script's
// own limits apply; else there are none. The unit is the station row's when
// it gives one, else the script's. For a well-formed measurement only (any
// other kind is judged as having no limits).
tcVerdict judge(const tcMeasurement& measurement, const QString& partNumber, const tcStationLimits& station);

// The words the records keep.
QString outcomeWord(teOutcome outcome);
QString sourceWord(teLimitsSource source);

// One line for the status log or a failure text:
//   "VDD_3V3 = 3.312 V (limits 3.135 .. 3.465)", "TEMP = 41 (limits <= 80)",
//   "VBUS = 5.02 V (limits >= 4.75)", "FREQ = 12000000 Hz (no limits)".
// Numbers in their shortest exact form; the unit, from outside, in its
// visible form.
QString text(const QString& name, double value, const QString& unit, const tcMeasureLimits& limits);
QString text(const tcMeasurement& measurement, const tcVerdict& verdict);

} // namespace tnMeasureJudge
