#pragma once
#include "tcteststep.h"
#include <QImage>

// Compares the saved USB 3 frame with the reference picture; on a mismatch
// it reports the sizes and the differing pixels of the top-left corner.
class tcTestValidateImg : public tcTestStep
{
    Q_OBJECT
public:
    using tFileNameOp = QString (tcTestFixtureControlWidget::*)(bool) const;

    tcTestValidateImg(tcTestFixtureControlWidget* controller, const QString& referencePath, tFileNameOp fileNameOp);

    teTestResult runTest() override;

private:
    QString mismatchReport(const QImage& captured) const;

    QImage reference;
    tFileNameOp fileNameOp;
};
