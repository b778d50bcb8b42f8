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

    QString promptTitle() const { return title; }
    // The text it was built with (a subclass may show another when it runs).
    QString builtText() const { return text; }

protected:
    // The text shown and logged, read when the step runs.
    virtual QString promptText() const { return text; }

private:
    QString title;
    QString text;
};
