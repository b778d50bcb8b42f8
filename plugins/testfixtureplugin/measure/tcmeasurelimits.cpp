/*
 * Checks a value against optional inclusive bounds; a missing bound rejects nothing, and equality
 * compares both bounds, presence included.
 */
#include "tcmeasurelimits.h"

bool tcMeasureLimits::contains(double value) const
{
    if (low && value < *low)
        return false;
    if (high && value > *high)
        return false;
    return true;
}

bool operator==(const tcMeasureLimits& a, const tcMeasureLimits& b)
{
    return a.low == b.low && a.high == b.high;
}
