#pragma once
#include "tcteststep.h"

// Runs one host scriptable command through the host's command runner.
class tcTestCmd : public tcTestStep
{
    Q_OBJECT
public:
    tcTestCmd(tcTestFixtureControlWidget* controller, const QString& command);

    teTestResult runTest() override;
    QString commandText() const { return command; }

private:
    QString command;
};
