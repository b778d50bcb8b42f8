/*
 * Settles which limits hold for a parsed measurement and whether its value lies within them, then
 * turns the result into words and a status line. judge takes the station row found for the part
 * number first, then the limits the board's line carried, else none, and leaves the outcome at
 * eNoLimits unless some limits apply. outcomeWord and sourceWord give the words stored in records.
 * text builds the line from name, value, unit and limits, formatting numbers with tnMeasureNumber.
 */
#include "tnmeasurejudge.h"
#include "tcmeasurement.h"
#include "tcstationlimits.h"
#include "testfixtureconstants.h"
#include "tnmeasurenumber.h"

namespace {
const QString cPassWord = QStringLiteral("pass");
const QString cFailWord = QStringLiteral("fail");
const QString cNoneWord = QStringLiteral("none");
const QString cStationWord = QStringLiteral("station");
const QString cScriptWord = QStringLiteral("script");

const QString cValueText = QStringLiteral("%1 = %2");
const QString cBothBounds = QStringLiteral(" (limits %1 .. %2)");
const QString cLowOnly = QStringLiteral(" (limits >= %1)");
const QString cHighOnly = QStringLiteral(" (limits <= %1)");
const QString cNoLimitsText = QStringLiteral(" (no limits)");
} // namespace

namespace tnMeasureJudge {

tcVerdict judge(const tcMeasurement& measurement, const QString& partNumber, const tcStationLimits& station)
{
    tcVerdict verdict;
    // The script's unit is set before the kind check, so even a verdict for a non-measurement
    // carries it.
    verdict.unit = measurement.unit();
    if (measurement.kind() != tcMeasurement::eMeasurement)
        return verdict;

    if (const tcStationLimit* row = station.find(partNumber, measurement.name())) {
        verdict.limits = row->limits;
        verdict.source = eStation;
        // A station row with an empty unit keeps the script's unit instead of erasing it.
        if (!row->unit.isEmpty())
            verdict.unit = row->unit;
    } else if (!measurement.limits().isEmpty()) {
        verdict.limits = measurement.limits();
        verdict.source = eScript;
    }
    // A station row always holds a bound, so limits are empty only without a source.
    if (verdict.limits.isEmpty()) {
        verdict.source = eNoSource;
        return verdict;
    }
    // Example: limits 3.135 .. 3.465 and value 3.312 give eWithinLimits; 3.5 gives eOutsideLimits.
    verdict.outcome = verdict.limits.contains(measurement.value()) ? eWithinLimits : eOutsideLimits;
    return verdict;
}

QString outcomeWord(teOutcome outcome)
{
    switch (outcome) {
    case eWithinLimits:
        return cPassWord;
    case eOutsideLimits:
        return cFailWord;
    case eNoLimits:
        break;
    }
    // eNoLimits and any value outside the enum both come out as "none".
    return cNoneWord;
}

QString sourceWord(teLimitsSource source)
{
    switch (source) {
    case eStation:
        return cStationWord;
    case eScript:
        return cScriptWord;
    case eNoSource:
        break;
    }
    // No source maps to an empty word, so records leave the field blank.
    return QString();
}

QString text(const QString& name, double value, const QString& unit, const tcMeasureLimits& limits)
{
    QString line = cValueText.arg(visibleText(name), tnMeasureNumber::text(value));
    if (!unit.isEmpty())
        line += QLatin1Char(' ') + visibleText(unit);
    // A missing bound picks the one-sided form: only a high bound of 80 gives " (limits <= 80)".
    if (limits.low && limits.high)
        line += cBothBounds.arg(tnMeasureNumber::text(*limits.low), tnMeasureNumber::text(*limits.high));
    else if (limits.low)
        line += cLowOnly.arg(tnMeasureNumber::text(*limits.low));
    else if (limits.high)
        line += cHighOnly.arg(tnMeasureNumber::text(*limits.high));
    else
        line += cNoLimitsText;
    return line;
}

QString text(const tcMeasurement& measurement, const tcVerdict& verdict)
{
    return text(measurement.name(), measurement.value(), verdict.unit, verdict.limits);
}

} // namespace tnMeasureJudge
