#pragma once
#include "tcteststep.h"

// Asks the operator a yes/no question and compares the answer with the
// expected one. With an empty error text it is a pure inquiry: it reports
// neither an error nor a result line, and the caller judges the answer.
class tcTestQuestion : public tcTestStep
{
    Q_OBJECT
public:
    tcTestQuestion(tcTestFixtureControlWidget* controller, const QString& title, const QString& question,
                   int expectedAnswer, const QString& errorText);

    teTestResult runTest() override;

    QString questionTitle() const { return title; }
    QString questionText() const { return question; }
    int expected() const { return expectedAnswer; }
    QString failureText() const { return errorText; }

private:
    QString title;
    QString question;
    int expectedAnswer;
    QString errorText;
};
