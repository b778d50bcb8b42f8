// The pre-run check of the session data and the field rules.
#include "tctestfixturecontrolwidget.h"
#include "ui_tctestfixturecontrolwidget.h"
#include "tnsystem.h"
#include <QDebug>

namespace {
const char* const cMainBoardSerialZero = "Main board serial number cannot be 0 to configure the device.";
const char* const cDaughterCardSerialZero = "Daughter card serial number cannot be 0 to configure the device.";
const char* const cDeviceSerialZero = "Serial number cannot be 0 to configure the device.";
const char* const cDevicePartNumberMissing = "A valid device part number must be entered to configure the device.";
const char* const cDaughterCardPartNumberMissing =
    "A valid daughter card part number must be entered to configure the device.";
const char* const cMainBoardPartNumberMissing =
    "A valid main board part number must be entered to configure the device.";
const char* const cUnknownDevice = "Unkown device part number.";
const char* const cBadWorkOrder = "A valid work order must be entered to begin the test.\n"
                                  "Required format is xx-xx-xx(x).";
const char* const cNoSerialPort = "No serial port selected.";
const char* const cUnknownBoardType = "Unknown board type";
const QChar cGroupSeparator('-');
const QChar cPadding('0');
constexpr int cPaddedGroups = 2;
constexpr int cPaddedWidth = 2;

bool checkSerialNumber(const QSpinBox* box, const char* message)
{
    if (tcTestFixtureControlWidget::isValidSerialNumber(box->value()))
        return true;
    tnSystem::warning(message);
    return false;
}

bool checkSerialPort(const QString& portName)
{
    if (!portName.isEmpty())
        return true;
    tnSystem::warning(cNoSerialPort);
    return false;
}

// A group of digits in normal form, kept as text so that no group is too
// large to file a record under its own work order.
QString normalGroup(const QString& digits, int width)
{
    int first = 0;
    // Leading zeros are dropped but the last digit is kept, so an all-zero group keeps one 0; the
    // result is then padded on the left to `width`. For example '007' with width 2 becomes '07',
    // '000' becomes '00', and '123' stays '123', since rightJustified does not cut longer text by
    // default.
    while (first < digits.size() - 1 && digits.at(first) == cPadding)
        ++first;
    return digits.mid(first).rightJustified(width, cPadding);
}
} // namespace

// The checks stop at the first one that fails, each showing its own warning, so the operator sees
// one message per attempt and the order decides which. checkInsertionLimit, asked without the
// replacement-soon warning, reads the stored count under the lock, so the main board's wear is
// settled before the daughter card's serial number is looked at. validateWorkOrder also rewrites
// the field in normal form when it passes.
bool tcTestFixtureControlWidget::validateSessionData()
{
    return checkSerialNumber(ui->mainBoardSnSpinBox, cMainBoardSerialZero)
        && validatePartNumber(eMainBoard)
        && checkInsertionLimit(eMainBoard, false)
        && checkSerialNumber(ui->daughterCardSnSpinBox, cDaughterCardSerialZero)
        && validatePartNumber(eDaughterCard)
        && checkInsertionLimit(eDaughterCard, false)
        && validateWorkOrder()
        && checkSerialNumber(ui->serialNumSpinBox, cDeviceSerialZero)
        && validatePartNumber(eDevice)
        && validateLogPath()
        && checkSerialPort(serialPortName());
}

bool tcTestFixtureControlWidget::validatePartNumber(teBoardType aeBoard)
{
    QString text;
    const char* missing = nullptr;
    switch (aeBoard) {
    case eDevice:
        text = ui->partNumLineEdit->text();
        missing = cDevicePartNumberMissing;
        break;
    case eDaughterCard:
        text = ui->daughterCardPnLineEdit->text();
        missing = cDaughterCardPartNumberMissing;
        break;
    case eMainBoard:
        text = ui->mainBoardPnLineEdit->text();
        missing = cMainBoardPartNumberMissing;
        break;
    // A board type without a part-number field is only logged and passes.
    default:
        qDebug() << cUnknownBoardType;
        return true;
    }
    if (!isValidPartNumber(text)) {
        tnSystem::warning(missing);
        return false;
    }
    // Only the device's part number must also be one the panel knows; the boards need only match
    // the pattern.
    if (aeBoard == eDevice && !isKnownDevicePartNumber(text)) {
        tnSystem::warning(cUnknownDevice);
        return false;
    }
    return true;
}

bool tcTestFixtureControlWidget::validateWorkOrder()
{
    const QString text = ui->workOrderLineEdit->text();
    if (!isValidWorkOrder(text)) {
        tnSystem::warning(cBadWorkOrder);
        return false;
    }
    // The field is rewritten only after it matched, so from here on it holds the normal form.
    ui->workOrderLineEdit->setText(normalWorkOrder(text));
    return true;
}

// Zero and negative values are refused.
bool tcTestFixtureControlWidget::isValidSerialNumber(int value) { return value > 0; }

bool tcTestFixtureControlWidget::isValidPartNumber(const QString& text)
{
    return partNumberRegex.match(text).hasMatch();
}

bool tcTestFixtureControlWidget::isValidRevision(const QString& text)
{
    return revisionRegex.match(text).hasMatch();
}

bool tcTestFixtureControlWidget::isValidWorkOrder(const QString& text)
{
    return workOrderRegex.match(text).hasMatch();
}

QString tcTestFixtureControlWidget::normalWorkOrder(const QString& text)
{
    const QRegularExpressionMatch match = workOrderRegex.match(text);
    // Text that does not match is returned unchanged.
    if (!match.hasMatch())
        return text;
    QStringList groups;
    // The first two capture groups are padded to two digits and any later ones to at least one;
    // with a pattern of three groups, '1-2-03' becomes '01-02-3'. A group the match left empty
    // comes back as zeros of its width.
    for (int i = 1; i <= workOrderRegex.captureCount(); ++i)
        groups << normalGroup(match.captured(i), i <= cPaddedGroups ? cPaddedWidth : 1);
    return groups.join(cGroupSeparator);
}
