#pragma once
#include <QString>

// The work order the last device label carried, against the one typed on
// the panel: a board of another order must not be tested under this one
// without the operator's word.
class tcWorkOrderGuard
{
public:
    // A device label was scanned; `workOrder` in its normal form.
    void labelScanned(int serial, const QString& partNumber, const QString& workOrder);

    // The question to ask before a run of this device under `typedWorkOrder`
    // (normal form); empty when there is nothing to ask: no label scanned,
    // the device on the panel is not the label's (typed in debug mode), or
    // the two agree.
    QString question(int serial, const QString& partNumber, const QString& typedWorkOrder) const;

    QString labelWorkOrder() const { return label.workOrder; }

    static const char* const cQuestionTitle;
    static const char* const cQuestionText;

private:
    struct tsLabel
    {
        bool scanned = false;
        int serial = 0;
        QString partNumber;
        QString workOrder;
    };
    tsLabel label;
};
