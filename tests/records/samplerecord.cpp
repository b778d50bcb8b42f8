/*
 * Builds one run record for tests with a fixed start time and session, a fresh random run id, a
 * log directory under the given folder, and file names made from the shared labels.
 */
#include "samplerecord.h"
#include <QUuid>

const tcRunRecord::tsFileLabels cSampleLabels{"Connection", "Console", "USB3"};

tcRunRecord sampleRecord(const QString& folder)
{
    tcRunRecord record;
    record.runId = QUuid::createUuid();
    record.startTime = QDateTime(QDate(2026, 12, 13), QTime(10, 20, 30));
    record.session.testName = "USB 3 Interface Board";
    record.session.serialNumber = 57;
    record.session.partNumber = "70-0058-01";
    record.session.workOrder = "12-34-567";
    record.session.station = "0242ac110002";
    record.session.logDirectory = folder + "/";
    record.operatorId = "op-7.k_2";
    record.retestOverride = true;
    record.nameFiles(cSampleLabels);
    return record;
}
