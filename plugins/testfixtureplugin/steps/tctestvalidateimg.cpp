/*
 * Checks a captured frame against a reference picture loaded from the constructor's path. It gets
 * the frame's file name from the controller and waits in event-loop slices for the frame saver's
 * latest job. Then it loads the file and compares it with the reference. A failed load or a
 * mismatch raises the step's error. A mismatch also logs both sizes and the differing pixels of
 * the top-left 16x16 corner. During a run, a mismatch also has the saver write a difference
 * picture, and the step waits for that picture.
 */
#include "tctestvalidateimg.h"
#include "controller/tctestfixturecontrolwidget.h"
#include "errorcodes.h"
#include "frames/tcframesaver.h"
#include "tcimagediff.h"
#include <QDebug>

namespace {
const char* const cValidating = "Validating image";
const char* const cValidatingDebug = "Validating ";
const char* const cLoadFailed = "Image file not found. Capture may have failed";
const char* const cMismatch = "Frame did not match reference image";
const char* const cCapturedSize = "Captured frame dimensions: %1 x %2\n";
const char* const cReferenceSize = "Reference frame dimensions: %1 x %2\n";
const char* const cCornerHeading = "16x16 pixel comparison starting at (0, 0):";
const char* const cPixelMismatch = "\n    Mismatch (%1, %2): ref=0x%3, pix=0x%4";
// The report compares the top-left corner of this size only.
constexpr int cCornerSize = 16;
} // namespace

tcTestValidateImg::tcTestValidateImg(tcTestFixtureControlWidget* ctrl, const QString& referencePath,
                                     tFileNameOp op)
    : tcTestStep(ctrl), reference(referencePath), fileNameOp(op)
{
}

bool tcTestValidateImg::waitForSave(quint64 job)
{
    while (!controller->frameSaver()->isDone(job)) {
        waitSlice();
        if (stopRequested())
            return false;
    }
    return true;
}

teTestResult tcTestValidateImg::runTest()
{
    emit log(name, cValidating, eNone);
    // The name operation is called with true here and with false for the difference picture's
    // name. Without it the name is empty, and the load below fails.
    const QString fileName = fileNameOp ? (controller->*fileNameOp)(true) : QString();
    qDebug().noquote() << cValidatingDebug + fileName;

    // Waits for the saver's most recent job. A stop during the wait ends the step as cancelled,
    // with no error raised.
    if (!waitForSave(controller->frameSaver()->lastJob())) {
        emit logResult(eCancelled);
        return eCancelled;
    }
    QImage captured;
    // A load failure logs the error and a failing message line only, with no separate result line.
    if (!captured.load(fileName)) {
        emit testError(errorText(eFrameLoadError).arg(fileName), fatalOnError);
        emit log(QString(), cLoadFailed, eFail);
        return eFail;
    }
    // QImage equality also compares the images' sizes, so a frame of another size never passes.
    if (captured == reference) {
        emit logResult(ePass);
        return ePass;
    }
    emit testError(errorText(eFrameMismatch).arg(fileName), fatalOnError);
    emit log(QString(), cMismatch, eNone);
    emit log(QString(), mismatchReport(captured), eNone);
    saveMismatchPicture(captured);
    emit logResult(eFail);
    return eFail;
}

void tcTestValidateImg::saveMismatchPicture(const QImage& captured)
{
    // Like the frame, the picture belongs to a run's records.
    if (!controller->isRunning() || !fileNameOp)
        return;
    // Copies of both images go into the job, which the saver runs later, so the job never refers
    // to this step.
    const QImage ref = reference;
    const quint64 job = controller->frameSaver()->save(
        [ref, captured] {
            const tcImageDiff diff(ref, captured);
            qDebug().noquote() << diff.summary();
            return diff.picture();
        },
        tcImageDiff::fileNameFor((controller->*fileNameOp)(false)));
    // A cancel only cuts the wait short: the picture is still written.
    waitForSave(job);
}

QString tcTestValidateImg::mismatchReport(const QImage& captured) const
{
    QString report = QString(cCapturedSize).arg(captured.width()).arg(captured.height())
                     + QString(cReferenceSize).arg(reference.width()).arg(reference.height()) + cCornerHeading;
    // Only the captured size bounds the loops: a 10x8 frame gives 8 rows of 10 columns.
    const int rows = qMin(captured.height(), cCornerSize);
    const int columns = qMin(captured.width(), cCornerSize);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            // Outside a smaller reference pixel() gives Qt's out-of-range
            // value, which then counts as a mismatch.
            const QRgb ref = reference.pixel(x, y);
            const QRgb pix = captured.pixel(x, y);
            if (ref != pix)
                report += QString(cPixelMismatch).arg(x).arg(y).arg(ref, 0, 16).arg(pix, 0, 16);
        }
    }
    return report;
}
