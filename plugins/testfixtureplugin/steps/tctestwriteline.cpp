#include "tctestwriteline.h"

namespace {
const QString cSendingText = QStringLiteral("Sending text to the camera via the serial port: '%1'");
} // namespace

tcTestWriteLine::tcTestWriteLine(tcTestFixtureControlWidget* ctrl, const QString& asText)
    : tcTestSerial(ctrl, QString()), text(asText)
{
}

teTestResult tcTestWriteLine::runTest()
{
    emit log(name, cSendingText.arg(text), eNone);
    emit serialWriteLine(text);
    return eNone;
}
