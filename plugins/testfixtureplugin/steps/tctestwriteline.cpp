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
    // A line for the board goes nowhere once the console is lost. A board
    // that restarted is left to the waits, which see what it says.
    const QString fault = consoleFault(eRestartExpected);
    if (!fault.isEmpty())
        return failOnConsole(fault);
    emit serialWriteLine(text);
    return eNone;
}
