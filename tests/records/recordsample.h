#pragma once
#include "tcrunrecord.h"

// A finished run as the panel would hand it over, with `steps` steps and
// the given failures.
tcRunRecord sampleRunRecord(int serialNumber, bool passed, const QStringList& failures = QStringList(),
                            int steps = 3);
