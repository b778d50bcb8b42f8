#pragma once
#include "tcteststep.h"
#include <QImage>

// Compares the saved USB 3 frame with the reference picture; on a mismatch
// it reports the sizes and the differing pixels of the top-left corner, and
// in a run it leaves a mismatch picture beside the frame. It first waits,
// in event-loop slices, for the frame's save to finish.
class tcTestValidateImg : public tcTestStep
{
    Q_OBJECT
public:
    using tFileNameOp = QString (tcTestFixtureControlWidget::*)(bool) const;

    tcTestValidateImg(tcTestFixtureControlWidget* controller, const QString& referencePath, tFileNameOp fileNameOp);

    teTestResult runTest() override;

private:
    QString mismatchReport(const QImage& captured) const;
    // Returns false when the run is being stopped.
    bool waitForSave(quint64 job);
    void saveMismatchPicture(const QImage& captured);

    QImage reference;
    tFileNameOp fileNameOp;
};
