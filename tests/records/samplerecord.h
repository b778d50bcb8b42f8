#pragma once
#include "tcrunrecord.h"

// The file labels the panel gives a run's files.
extern const tcRunRecord::tsFileLabels cSampleLabels;

// A run of one board, started at a fixed time, whose files go to `folder`;
// operator "op-7.k_2" signed in, past its retest limit by override.
tcRunRecord sampleRecord(const QString& folder);
