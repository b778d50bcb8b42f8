#include "tcbarcodegrabber.h"
#include "controller/tctestfixturecontrolwidget.h"
#include <QCoreApplication>

tcBarcodeGrabber::tcBarcodeGrabber(tcTestFixtureControlWidget* ownerPanel) : owner(ownerPanel)
{
    QCoreApplication::instance()->installEventFilter(this);
}

tcBarcodeGrabber::~tcBarcodeGrabber() = default;

// TODO(session): the scanner's key handling and the label formats.
bool tcBarcodeGrabber::eventFilter(QObject*, QEvent*) { return false; }
void tcBarcodeGrabber::processBarcode(const QString& text) { emit badBarcode(text); }
