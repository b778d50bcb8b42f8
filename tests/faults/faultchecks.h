#pragma once
#include "faultbench.h"
#include <QTest>

// What every faulty run must end with: Idle and unlocked, the summary
// expected, both log files holding the panes' text and one CSV record.
#define CHECK_CLEAN_END(bench, summary)                                                                              \
    do {                                                                                                             \
        QString why_;                                                                                                \
        QVERIFY2((bench).isIdleAndUnlocked(&why_), qPrintable(why_));                                              \
        QCOMPARE((bench).summaryWord(), QString(summary));                                                           \
        QVERIFY2((bench).recordsComplete(&why_), qPrintable(why_));                                                \
    } while (false)
