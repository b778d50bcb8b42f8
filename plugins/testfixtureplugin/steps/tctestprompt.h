#pragma once
#include "tcteststep.h"

// Tells the operator to do something and waits for OK. Cancel asks for
// confirmation and, when confirmed, cancels the run.
class tcTestPrompt : public tcTestStep
{
    Q_OBJECT
public:
    tcTestPrompt(tcTestFixtureControlWidget* controller, const QString& title, const QString& text);

    teTestResult runTest() override;

private:
    QString title;
    QString text;
};
