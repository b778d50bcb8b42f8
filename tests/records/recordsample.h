#pragma once
#include "tcrunrecord.h"

// A finished run as the panel would hand it over, with `steps` steps and
// the given failures.
tcRunRecord sampleRunRecord(int serialNumber, bool passed, const QStringList& failures = QStringList(),
                            int steps = 3);

// What a program of the first schema version left behind: its tables, and
// the statements that put one run of `serialNumber` with five steps in them
// (Power Override Test 100 + 40 ms, HDMI Output 250 ms, Boot-up and Login
// 300 + 60 ms). A station's file (`station`) also has the outbox, and the
// run waits in it.
QStringList version1Schema(bool station);
QStringList version1Run(const QString& runId, int serialNumber, bool station);
// The same for the second version, which added each run's section times
// (version1Run leaves none) but had no station names.
QStringList version2Schema(bool station);
