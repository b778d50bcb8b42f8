/*
 * Registers on the harness's dialog answerer an answer for each box of a healthy production run,
 * keyed by a fragment of its text.
 */
#include "healthyrunanswers.h"
#include "engineharness.h"
#include "tcsimcamera.h"
#include <QAbstractButton>

// Clicks OK only on a QMessageBox; any other dialog is left open.
void tnHealthyRunAnswers::pressOk(QWidget* dialog)
{
    if (auto* box = qobject_cast<QMessageBox*>(dialog))
        box->button(QMessageBox::Ok)->click();
}

void tnHealthyRunAnswers::answer(EngineHarness& h, tcSimCamera& camera, QMessageBox::StandardButton hdmiAnswer)
{
    h.answers()
        .custom("Ensure the main power switch", pressOk)
        .button("Did the camera remain off?", QMessageBox::Yes)
        .button("Did the camera turn on?", QMessageBox::Yes)
        .button("color bars", hdmiAnswer)
        .custom("Disable the resistor box", pressOk)
        .button("Is the LED on?", QMessageBox::Yes)
        .custom("(File->Open Device)",
                [&camera](QWidget* dialog) {
                    // The camera opens before OK is pressed, so it is up when the run continues.
                    camera.open();
                    pressOk(dialog);
                })
        .custom("(File->Close Device)",
                [&camera](QWidget* dialog) {
                    camera.close();
                    pressOk(dialog);
                })
        .custom("Board halted.", pressOk);
}
