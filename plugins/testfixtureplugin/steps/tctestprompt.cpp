#include "tctestprompt.h"
#include "controller/tctestfixturecontrolwidget.h"
#include "controller/tcviewercloseguard.h"
#include "dialogs/tcoperatorbox.h"

tcTestPrompt::tcTestPrompt(tcTestFixtureControlWidget* ctrl, const QString& asTitle, const QString& asText)
    : tcTestStep(ctrl), title(asTitle), text(asText)
{
}

teTestResult tcTestPrompt::runTest()
{
    const QString text = promptText();
    // No parent: the step owns its box, which lives while the step runs.
    tcOperatorBox box(controller);
    box.setWindowTitle(title);
    box.setText(text);
    // The board's script writes some of these texts: shown as written, never
    // taken for markup (a tag would format the box or load a file's image).
    box.setTextFormat(Qt::PlainText);
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);

    emit log(name, QString(), eNone);
    teTestResult result = eNone;
    for (;;) {
        const int answer = tcViewerCloseGuard::ask(controller, box);
        // Nobody answered: the viewer is going, and its guard ends the run.
        if (answer == tcViewerCloseGuard::cNoAnswer) {
            result = eCancelled;
            break;
        }
        emit log(QString(), text + " [" + buttonLabel(answer) + "]", eNone);
        if (answer != QMessageBox::Cancel)
            break;
        // An unconfirmed cancel changes nothing: the same box is shown again.
        if (controller->confirmCancel()) {
            result = eCancelled;
            emit cancelTests();
            break;
        }
    }
    emit logResult(result);
    return result;
}
