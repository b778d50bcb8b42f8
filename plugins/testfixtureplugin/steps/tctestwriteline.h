#pragma once
#include "tctestserial.h"

// Sends one line of text to the board's console; fails at once when the
// console is lost.
class tcTestWriteLine : public tcTestSerial
{
    Q_OBJECT
public:
    tcTestWriteLine(tcTestFixtureControlWidget* controller, const QString& text);

    teTestResult runTest() override;

    QString lineText() const { return text; }

private:
    QString text;
};
