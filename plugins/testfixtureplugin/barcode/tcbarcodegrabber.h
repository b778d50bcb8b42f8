#pragma once
#include "testfixtureconstants.h"
#include <QMap>
#include <QObject>
#include <QVariant>
#include <QVector>

class tcTestFixtureControlWidget;

// Turns a keyboard-wedge scanner's key presses (Ctrl+B, the label, Return)
// into decoded session fields. Installed as an application-wide event filter.
class tcBarcodeGrabber : public QObject
{
    Q_OBJECT
public:
    using tcBarcodeValues = QMap<teBarcodeField, QVariant>;

    explicit tcBarcodeGrabber(tcTestFixtureControlWidget* owner);
    ~tcBarcodeGrabber() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    // Decodes one completed scan and emits barcode or badBarcode.
    void processBarcode(const QString& text);

    // A label in one format, its elements separated all by "," or all by " ".
    static bool matchFormat(const QString& text, const QVector<teBarcodeField>& format, tcBarcodeValues& vals);
    // A label in one format with one separator; every element is checked
    // with the panel's field rules.
    static bool parseFields(const QString& text, const QVector<teBarcodeField>& format, QChar separator,
                            tcBarcodeValues& vals);

    bool isCapturing() const { return capturing; }

signals:
    void badBarcode(const QString& arBarcode);
    void barcode(QVector<teBarcodeField> fmt, QMap<teBarcodeField, QVariant> vals);
    // An operator's badge ("OP:" and the id) with a well-formed id ...
    void operatorBadge(const QString& arId);
    // ... or with a bad one; the argument is the whole collected text.
    void badOperatorBadge(const QString& arBarcode);

private:
    tcTestFixtureControlWidget* owner;
    QString buffer;
    bool capturing = false;
};
