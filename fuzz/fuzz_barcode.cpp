// A scanned label's text through the grabber's decoder into a real panel.
// Whatever the text, a label is either refused or fills the panel's fields
// with values that pass the panel's own field rules.
#include "barcode/tcbarcodegrabber.h"
#include "controller/tctestfixturecontrolwidget.h"
#include "fuzzsupport.h"
#include <QLineEdit>
#include <QSpinBox>
#include <cstddef>
#include <cstdint>

namespace {
tcTestFixtureControlWidget* panel = nullptr;
tcBarcodeGrabber* grabber = nullptr;

struct tcScan
{
    bool decoded = false;
    bool refused = false;
    QVector<teBarcodeField> format;
    tcBarcodeGrabber::tcBarcodeValues values;
};
tcScan scan;

QSpinBox* spin(const char* name) { return panel->findChild<QSpinBox*>(name); }
QLineEdit* edit(const char* name) { return panel->findChild<QLineEdit*>(name); }

// The panel's own slot, as its grabber's signal reaches it.
void populate(const QVector<teBarcodeField>& fmt, const tcBarcodeGrabber::tcBarcodeValues& vals)
{
    // The slot is private; its meta-object entry is how the signal reaches it.
    QMetaObject::invokeMethod(panel, "populateBarcode", Qt::DirectConnection,
                              QGenericArgument("QVector<teBarcodeField>", &fmt),
                              QGenericArgument("QMap<teBarcodeField,QVariant>", &vals));
}

void checkDecoded(const QString& text)
{
    if (scan.refused == scan.decoded)
        fuzz::fail("a scan must be either decoded or refused, once");
    if (!scan.decoded)
        return;
    for (auto it = scan.values.cbegin(); it != scan.values.cend(); ++it) {
        if (!scan.format.contains(it.key()))
            fuzz::fail("a decoded value of a field its format lacks");
    }
    const int serial = scan.values.value(eSerialNumber).toInt();
    const QString partNumber = scan.values.value(ePartNumber).toString();
    if (!tcTestFixtureControlWidget::isValidSerialNumber(serial) || !tcTestFixtureControlWidget::isValidPartNumber(partNumber))
        fuzz::fail("a decoded label with an invalid serial or part number");
    if (!text.contains(partNumber))
        fuzz::fail("a part number that is not in the scanned text");

    const char* serialBox = scan.format == deviceBarcodeFormat         ? "serialNumSpinBox"
                            : scan.format == daughterCardBarcodeFormat ? "daughterCardSnSpinBox"
                                                                       : "mainBoardSnSpinBox";
    const char* partBox = scan.format == deviceBarcodeFormat         ? "partNumLineEdit"
                          : scan.format == daughterCardBarcodeFormat ? "daughterCardPnLineEdit"
                                                                     : "mainBoardPnLineEdit";
    // A serial number too large for the field is refused with a warning,
    // never clamped into another board's number.
    if (serial <= spin(serialBox)->maximum()) {
        if (spin(serialBox)->value() != serial || edit(partBox)->text() != partNumber)
            fuzz::fail("a decoded label did not reach its fields");
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialise();
    panel = fuzz::newPanel().release();
    grabber = new tcBarcodeGrabber(panel);
    QObject::connect(grabber, &tcBarcodeGrabber::barcode, panel,
                     [](QVector<teBarcodeField> fmt, QMap<teBarcodeField, QVariant> vals) {
                         scan.decoded = true;
                         scan.format = fmt;
                         scan.values = vals;
                         populate(fmt, vals);
                     });
    QObject::connect(grabber, &tcBarcodeGrabber::badBarcode, panel, [](const QString&) { scan.refused = true; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    scan = tcScan();
    grabber->processBarcode(text);
    checkDecoded(text);
    return 0;
}
