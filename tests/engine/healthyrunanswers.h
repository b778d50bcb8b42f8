#pragma once
#include <QMessageBox>

class EngineHarness;
class QWidget;
class tcSimCamera;

// The production run's boxes as a healthy board's operator answers them,
// for the suites that run the whole sequence against the simulated camera.
namespace tnHealthyRunAnswers {
void pressOk(QWidget* dialog);
// Every box of the run answered, `hdmiAnswer` to the colour bars question;
// the camera opened and closed when the boxes ask for it.
void answer(EngineHarness& h, tcSimCamera& camera, QMessageBox::StandardButton hdmiAnswer = QMessageBox::Yes);
} // namespace tnHealthyRunAnswers
