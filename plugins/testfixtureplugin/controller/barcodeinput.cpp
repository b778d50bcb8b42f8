// Scanned labels into the session fields.
#include "tctestfixturecontrolwidget.h"
#include "ui_tctestfixturecontrolwidget.h"

// TODO(session): barcode fields.
void tcTestFixtureControlWidget::populateBarcode(QVector<teBarcodeField>, QMap<teBarcodeField, QVariant>) {}
