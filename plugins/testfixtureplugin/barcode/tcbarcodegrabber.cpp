/*
 * Watches every key press in the application and collects a scanner's text between Ctrl+B and
 * Return, swallowing it so it never reaches the focused widget. The finished text goes to
 * processBarcode, which handles an operator badge first. Otherwise it tries the known label
 * formats in order, each split first on commas and then on blanks, and emits barcode for the first
 * full match or badBarcode if none fits. Each element is checked with the control panel's static
 * field rules.
 */
#include "tcbarcodegrabber.h"
#include "controller/tctestfixturecontrolwidget.h"
#include "tnoperatorbadge.h"
#include <QCoreApplication>
#include <QKeyEvent>

namespace {
const QChar cCommaSeparator(',');
const QChar cBlankSeparator(' ');
const char* const cDaughterTag = "Daughter";
const char* const cMainTag = "Main";
const QRegularExpression cDecimalDigits("^[0-9]+$");
// parseFields walks every enum value from cFirstField to cLastField, so both bounds matter.
constexpr teBarcodeField cFirstField = eSerialNumber;
constexpr teBarcodeField cLastField = eIgnored;

// The formats in the order a scan is tried against them.
const QVector<const QVector<teBarcodeField>*>& knownFormats()
{
    // The first format that matches wins, so a label readable in two formats takes the earlier
    // one.
    static const QVector<const QVector<teBarcodeField>*> formats = {
        &deviceBarcodeFormat, &daughterCardBarcodeFormat, &mainBoardBarcodeFormat};
    return formats;
}

// Text that is not a plain decimal number reads as 0, which no serial number
// is.
int serialNumberOf(const QString& piece)
{
    // The regex rejects "+12" or " 12", which toInt would take; too many digits fail toInt and
    // read as 0.
    if (!cDecimalDigits.match(piece).hasMatch())
        return 0;
    bool ok = false;
    const int value = piece.toInt(&ok, 10);
    return ok ? value : 0;
}

// Ctrl+B exactly: Ctrl+Shift+B and the like are ordinary typing.
bool isStartKey(const QKeyEvent* key)
{
    return key->key() == Qt::Key_B && key->modifiers() == Qt::ControlModifier;
}

bool isEndKey(const QKeyEvent* key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

// Checks one element against the rule of its kind and decodes it.
bool checkField(teBarcodeField field, const QString& piece, QVariant& value)
{
    // value is set even when the check fails, but parseFields keeps it only on success; eIgnored
    // accepts any text.
    switch (field) {
    case eSerialNumber: {
        const int serial = serialNumberOf(piece);
        value = serial;
        return tcTestFixtureControlWidget::isValidSerialNumber(serial);
    }
    case ePartNumber:
        value = piece;
        return tcTestFixtureControlWidget::isValidPartNumber(piece);
    case eRevision:
        value = piece;
        return tcTestFixtureControlWidget::isValidRevision(piece);
    case eDaughterTag:
        value = piece;
        return piece == cDaughterTag;
    case eMainTag:
        value = piece;
        return piece == cMainTag;
    case eWorkOrder:
        value = piece;
        return tcTestFixtureControlWidget::isValidWorkOrder(piece);
    case eIgnored:
        value = QString();
        return true;
    }
    return false;
}
} // namespace

tcBarcodeGrabber::tcBarcodeGrabber(tcTestFixtureControlWidget* ownerPanel) : owner(ownerPanel)
{
    // On the application object the filter sees key presses for every object before they are
    // delivered.
    QCoreApplication::instance()->installEventFilter(this);
}

tcBarcodeGrabber::~tcBarcodeGrabber() = default;

bool tcBarcodeGrabber::eventFilter(QObject*, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (isStartKey(key)) {
        capturing = true;
        return true;
    }
    if (!capturing)
        return false;
    if (isEndKey(key)) {
        capturing = false;
        // The buffer is emptied before processing, so a scan started from a slot of the emitted
        // signals begins empty.
        const QString text = buffer;
        buffer.clear();
        processBarcode(text);
        return true;
    }
    if (barcodeCharRegex.match(key->text()).hasMatch()) {
        buffer += key->text();
        return true;
    }
    // A badge's ':' and the characters of its id are the scan's, not typing.
    if (tnOperatorBadge::takesKeyText(buffer, key->text())) {
        buffer += key->text();
        return true;
    }
    // While capturing, other keys still reach their target and capture goes on.
    return false;
}

void tcBarcodeGrabber::processBarcode(const QString& text)
{
    // Badges are handled first, so "OP:" text is never tried against the label formats.
    if (tnOperatorBadge::isBadge(text)) {
        const QString id = tnOperatorBadge::idOf(text);
        if (tnOperatorBadge::isValidId(id))
            emit operatorBadge(id);
        else
            emit badOperatorBadge(text);
        return;
    }
    for (const QVector<teBarcodeField>* format : knownFormats()) {
        tcBarcodeValues vals;
        if (matchFormat(text, *format, vals)) {
            emit barcode(*format, vals);
            return;
        }
    }
    emit badBarcode(text);
}

bool tcBarcodeGrabber::matchFormat(const QString& text, const QVector<teBarcodeField>& format, tcBarcodeValues& vals)
{
    // Cleared between tries so values from a failed comma split do not mix into the blank split.
    vals.clear();
    if (parseFields(text, format, cCommaSeparator, vals))
        return true;
    vals.clear();
    return parseFields(text, format, cBlankSeparator, vals);
}

bool tcBarcodeGrabber::parseFields(const QString& text, const QVector<teBarcodeField>& format, QChar separator,
                                   tcBarcodeValues& vals)
{
    // Empty parts are kept, so "1,,A" gives three pieces and the empty one is judged by its
    // field's rule.
    const QStringList pieces = text.split(separator, Qt::KeepEmptyParts, Qt::CaseSensitive);
    if (pieces.size() != format.size())
        return false;
    bool result = true;
    // Checking goes on after a failure, so vals holds every element that passed; a kind listed
    // twice in a format is checked only at its first position.
    for (int kind = cFirstField; kind <= cLastField; ++kind) {
        const auto field = static_cast<teBarcodeField>(kind);
        const int position = format.indexOf(field);
        if (position < 0)
            continue;
        QVariant value;
        if (checkField(field, pieces.at(position), value))
            vals.insert(field, value);
        else
            result = false;
    }
    return result;
}

