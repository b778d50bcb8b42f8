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
    explicit tcBarcodeGrabber(tcTestFixtureControlWidget* owner);
    ~tcBarcodeGrabber() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    // Decodes one completed scan and emits barcode or badBarcode.
    void processBarcode(const QString& text);

    bool isCapturing() const { return capturing; }

signals:
    void badBarcode(const QString& arBarcode);
    void barcode(QVector<teBarcodeField> fmt, QMap<teBarcodeField, QVariant> vals);

private:
    tcTestFixtureControlWidget* owner;
    QString buffer;
    bool capturing = false;
};
