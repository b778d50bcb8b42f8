/*
 * Holds the one table of error codes and builds the two string forms a run records: the code
 * alone, and the code with its message. Both functions look up a row by the enum value, so the
 * row's position decides which row answers, not its id field. Messages stay untranslated,
 * placeholders included, for callers to fill with arg().
 */
#include "errorcodes.h"
#include <QCoreApplication>

// Row order must follow teErrorCode exactly: at(code) indexes by position, so a row that is moved
// or left out gives every later code another code's text. The two cancel texts are marked for
// translation in the cancel dialog's context, which translates them for its list. Neither function
// here reads the step column.
const QVector<tcErrorCode> errorCodeTable = {
    {eOpenPortError, "ERR0-0", "Error opening serial port", "Run start: the serial port would not open"},
    {eTimeoutError, "ERR0-1", "Timed out waiting for %1 (regex: %2)",
     "Console waits (boot, prompt, halt) and the board test script's protocol"},
    {eCustomCancel, "ERR0-2", "%1", "Cancel: a reason typed by the operator"},
    {eDidNotBootCancel, "ERR0-3", QT_TRANSLATE_NOOP("tcCancelReasonDialog", "Did not boot"),
     "Cancel: reason chosen by the operator"},
    {eDidNotPowerOnCancel, "ERR0-4", QT_TRANSLATE_NOOP("tcCancelReasonDialog", "Did not power on"),
     "Cancel: reason chosen by the operator"},
    {eNoCommandHandler, "ERR0-5", "Error getting command handler", "Camera steps: the host has no command runner"},
    {eCommandFailed, "ERR0-6", "Error executing command: %1", "Camera steps: a host command failed"},
    {eConsoleLost, "ERR0-7", "Lost the serial console on %1",
     "Console steps and the shutdown: the serial port went away during the run"},
    {eBoardRestarted, "ERR0-8", "The board restarted during the test",
     "Console waits and the board test script: after the board had booted, its boot again in order (boot loader, kernel, init, login prompt)"},
    {eViewerClosed, "ERR0-9", "The viewer was closed during the test",
     "Cancel: the viewer was closed or quit while a run was going"},
    {eRunInterrupted, "ERR0-10", "The run was interrupted: the viewer ended before the run did",
     "Next start: a run found without an end (a crash, a kill, a power cut)"},
    {eUnreadableVerdict, "ERR0-11", "The test script's verdict could not be read: '%1'",
     "Board test script: a final report whose verdict is neither SUCCESS nor FAIL, or has none"},
    {eMeasureOutOfLimits, "ERR0-12", "Measurement outside its limits: %1",
     "Board test script: a measurement (MEASURE line) outside the limits of the station's limits file or, where it has none, the script's own"},
    {eMeasureUnreadable, "ERR0-13", "Measurement could not be read: %1",
     "Board test script: a MEASURE line whose value is not a number, or that is not of the line's form"},
    {eOverrideNotGrounded, "ERR230-1", "Power override not grounded",
     "Power Override Test: the camera did not remain off"},
    {eOverrideStuckGrounded, "ERR230-2", "Power override stuck grounded",
     "Power Override Test: the camera did not turn on"},
    {eCaptureError, "ERR250-1", "Error capturing USB 3 frame", "Capture USB 3 Image: no frame arrived"},
    {eHdmiError, "ERR250-2", "HDMI output error", "HDMI Output: no valid colour bars on the monitor"},
    {eFrameLoadError, "ERR250-3", "Error loading captured frame: %1",
     "Capture USB 3 Image: the saved frame could not be read"},
    {eFrameMismatch, "ERR250-4", "Captured frame does not match reference image: %1",
     "Capture USB 3 Image: the frame differs from the reference"},
};

QString errorCode(teErrorCode code)
{
    // For eTimeoutError this is "ERR0-1".
    return QString::fromLatin1(errorCodeTable.at(code).code);
}

QString errorText(teErrorCode code)
{
    // For eCommandFailed this gives "ERR0-6 Error executing command: %1", with the %1 left for the
    // caller.
    return errorCode(code) + QLatin1Char(' ') + QString::fromLatin1(errorCodeTable.at(code).text);
}
