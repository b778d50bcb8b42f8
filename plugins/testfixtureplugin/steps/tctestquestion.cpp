#include "tctestquestion.h"
#include "controller/tctestfixturecontrolwidget.h"
#include "controller/tcviewercloseguard.h"
#include "dialogs/tcoperatorbox.h"

tcTestQuestion::tcTestQuestion(tcTestFixtureControlWidget* ctrl, const QString& asTitle, const QString& asQuestion,
                               int aExpectedAnswer, const QString& asErrorText)
    : tcTestStep(ctrl), title(asTitle), question(asQuestion), expectedAnswer(aExpectedAnswer), errorText(asErrorText)
{
}

teTestResult tcTestQuestion::runTest()
{
    // No parent: the step owns its box, which lives while the step runs.
    tcOperatorBox box(controller);
    box.setWindowTitle(title);
    box.setText(question);
    // The board's script writes some of these texts: shown as written, never
    // taken for markup (a tag would format the box or load a file's image).
    box.setTextFormat(Qt::PlainText);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::StandardButton(expectedAnswer));
    // Escape gives the unexpected answer, never Cancel.
    box.setEscapeButton(expectedAnswer == QMessageBox::Yes ? QMessageBox::No : QMessageBox::Yes);

    emit log(name, QString(), eNone);
    teTestResult result = eFail;
    for (;;) {
        const int answer = tcViewerCloseGuard::ask(controller, box);
        // Nobody answered: the viewer is going, and its guard ends the run.
        if (answer == tcViewerCloseGuard::cNoAnswer) {
            result = eCancelled;
            break;
        }
        emit log(QString(), question + " [" + buttonLabel(answer) + "]", eNone);
        if (answer == QMessageBox::Cancel) {
            if (!controller->confirmCancel())
                continue;
            result = eCancelled;
            emit cancelTests();
        } else if (answer == expectedAnswer) {
            result = ePass;
        } else {
            result = eFail;
            if (!errorText.isEmpty())
                emit testError(errorText, fatalOnError);
        }
        break;
    }
    if (!errorText.isEmpty())
        emit logResult(result);
    return result;
}
