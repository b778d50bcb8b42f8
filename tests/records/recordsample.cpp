#include "recordsample.h"

tcRunRecord sampleRunRecord(int serialNumber, bool passed, const QStringList& failures, int steps)
{
    tcRunRecord record;
    record.runId = QUuid::createUuid();
    record.startTime = QDateTime(QDate(2026, 12, 4), QTime(16, 39, 15));
    record.endTime = record.startTime.addSecs(95);
    tcSessionSnapshot& s = record.session;
    s.testName = "USB 3 Interface Board";
    s.description = "Power IO USB 3.0 HDMI Brevlor";
    s.serialNumber = serialNumber;
    s.partNumber = "80-004410";
    s.revision = "B";
    s.workOrder = "12-34-567";
    s.daughterCardSerial = 4321;
    s.daughterCardPartNumber = "80-002222";
    s.daughterCardInsertions = 12;
    s.mainBoardSerial = 1234;
    s.mainBoardPartNumber = "80-001111";
    s.mainBoardInsertions = 3;
    s.station = "0242AC110002";
    s.logDirectory = "/logs/12-34/WO 12-34-567/";
    record.nameFiles({"Connection", "Console", "USB3"});
    const QStringList sections{"Power Override Test", "HDMI Output", "Boot-up and Login"};
    for (int i = 0; i < steps; ++i)
        record.steps << tcStepRecord{sections.value(i % sections.size()), i + 1, passed ? 0 : 1, 100 + i};
    record.failures = failures;
    record.passed = passed;
    record.scriptVersion = "12";
    return record;
}
