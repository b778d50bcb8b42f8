#pragma once
#include <optional>

// The limits a measured value is held to. Either bound may be missing (no
// bound on that side); both bounds are inclusive.
struct tcMeasureLimits
{
    std::optional<double> low;
    std::optional<double> high;

    // No bound on either side: nothing to judge against.
    bool isEmpty() const { return !low && !high; }
    // Inclusive on both sides; true for every value when empty.
    bool contains(double value) const;
    // Both bounds present with the low one above the high one.
    bool isInverted() const { return low && high && *low > *high; }
};

bool operator==(const tcMeasureLimits& a, const tcMeasureLimits& b);
