/*
 * Keeps the one label scanned last, replacing it on each scan, and compares it with what the panel
 * would run under: question returns text only when the panel's serial number and part number are
 * the label's and the label's work order, if it has one, differs from the typed one.
 */
#include "tcworkorderguard.h"

const char* const tcWorkOrderGuard::cQuestionTitle = "Work Order";
const char* const tcWorkOrderGuard::cQuestionText = "The device label says work order %1; the panel says %2. "
                                                    "Test under %2?";

void tcWorkOrderGuard::labelScanned(int serial, const QString& partNumber, const QString& workOrder)
{
    label.scanned = true;
    label.serial = serial;
    label.partNumber = partNumber;
    label.workOrder = workOrder;
}

QString tcWorkOrderGuard::question(int serial, const QString& partNumber, const QString& typedWorkOrder) const
{
    if (!label.scanned || serial != label.serial || partNumber != label.partNumber)
        return QString();
    // A label without a work order never raises the question.
    if (label.workOrder.isEmpty() || label.workOrder == typedWorkOrder)
        return QString();
    return QString(cQuestionText).arg(label.workOrder, typedWorkOrder);
}
