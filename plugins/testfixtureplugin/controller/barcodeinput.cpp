// Scanned labels into the session fields.
#include "tctestfixturecontrolwidget.h"
#include "ui_tctestfixturecontrolwidget.h"
#include "tnsystem.h"

namespace {
const char* const cScanDuringRun = "The scanned label was ignored: a test is running.\n\n"
                                   "Scan it again when the test has finished.";
const char* const cSerialOutOfRange = "The scanned label was ignored: its serial number %1 is larger than %2.";

// The spin box would silently clamp a larger number into another board's
// serial number.
bool serialFits(const QSpinBox* box, int serial)
{
    if (serial <= box->maximum())
        return true;
    tnSystem::warning(QString(cSerialOutOfRange).arg(serial).arg(box->maximum()));
    return false;
}
} // namespace

void tcTestFixtureControlWidget::populateBarcode(QVector<teBarcodeField> fmt, QMap<teBarcodeField, QVariant> vals)
{
    // The running test's log files and record are built from these fields
    // when it ends; a scan now would file them under another board.
    if (isRunning()) {
        tnSystem::warning(cScanDuringRun);
        return;
    }
    const int serial = vals.value(eSerialNumber).toInt();
    const QString partNumber = vals.value(ePartNumber).toString();

    if (fmt == deviceBarcodeFormat) {
        if (!serialFits(ui->serialNumSpinBox, serial))
            return;
        ui->serialNumSpinBox->setValue(serial);
        ui->partNumLineEdit->setText(partNumber);
        // A device label carries no revision: clear the field rather than
        // leave the previous device's revision on this one's record.
        ui->revLineEdit->setText(vals.value(eRevision).toString());
        noteDeviceLabel(serial, partNumber, vals.value(eWorkOrder).toString());
        // The next board is here: the last one's verdict goes.
        verdict->deviceScanned();
    } else if (fmt == daughterCardBarcodeFormat) {
        if (!serialFits(ui->daughterCardSnSpinBox, serial))
            return;
        ui->daughterCardSnSpinBox->setValue(serial);
        ui->daughterCardPnLineEdit->setText(partNumber);
    } else if (fmt == mainBoardBarcodeFormat) {
        if (!serialFits(ui->mainBoardSnSpinBox, serial))
            return;
        ui->mainBoardSnSpinBox->setValue(serial);
        ui->mainBoardPnLineEdit->setText(partNumber);
    }
}
