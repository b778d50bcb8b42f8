#pragma once
#include <QString>
#include <QVector>

// Every error code the plug-in records, with its text and the step that
// raises it. The texts start the failure entries of a run; the CSV record
// keeps only the code. A text may hold %1, %2 for the details the step fills
// in. tools/errorcodetable prints this table for the station documentation.
enum teErrorCode {
    eOpenPortError,
    eTimeoutError,
    eCustomCancel,
    eDidNotBootCancel,
    eDidNotPowerOnCancel,
    eNoCommandHandler,
    eCommandFailed,
    eConsoleLost,
    eBoardRestarted,
    eViewerClosed,
    eRunInterrupted,
    eUnreadableVerdict,
    eMeasureOutOfLimits,
    eMeasureUnreadable,
    eOverrideNotGrounded,
    eOverrideStuckGrounded,
    eCaptureError,
    eHdmiError,
    eFrameLoadError,
    eFrameMismatch
};

struct tcErrorCode
{
    teErrorCode id;
    const char* code;   // "ERR", section, "-", running number
    const char* text;   // the message after the code and a blank
    const char* step;   // where the code is raised
};

// In the order of the enumeration.
extern const QVector<tcErrorCode> errorCodeTable;

// The code alone, as the record keeps it.
QString errorCode(teErrorCode code);
// The code, a blank and the message, placeholders left in.
QString errorText(teErrorCode code);
