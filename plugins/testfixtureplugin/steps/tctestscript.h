#pragma once
#include "tctestserial.h"

// Starts a shell script on the logged-in board and serves the script's
// tagged-line protocol (tcTestListen) until the script reports its verdict.
class tcTestScript : public tcTestSerial
{
    Q_OBJECT
public:
    tcTestScript(tcTestFixtureControlWidget* controller, const QString& scriptPath, int listenTimeoutMs,
                 const QString& tagPattern);

    teTestResult runTest() override;

    QString scriptDirectory() const { return directory; }
    QString scriptName() const { return script; }
    QString tagPattern() const { return tag; }
    int listenTimeoutMs() const { return listenTimeout; }

private:
    QString directory;
    QString script;
    QString tag;
    int listenTimeout;
};
