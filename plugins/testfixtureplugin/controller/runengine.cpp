// The run engine: the Run/Cancel button, a run from preparation to summary,
// cancellation and the shutdown of a booted board.
#include "tctestfixturecontrolwidget.h"
#include "ui_tctestfixturecontrolwidget.h"

// TODO(engine): the whole run engine.
void tcTestFixtureControlWidget::runCancelTests() {}
void tcTestFixtureControlWidget::requestCancelTests() {}
void tcTestFixtureControlWidget::testError(const QString& arError, bool fatal)
{
    failures << arError.trimmed();
    if (fatal)
        raiseStop();
}
bool tcTestFixtureControlWidget::confirmCancel() { return false; }
void tcTestFixtureControlWidget::cancelRun() {}
void tcTestFixtureControlWidget::runTests() {}
bool tcTestFixtureControlWidget::prepareRun() { return false; }
void tcTestFixtureControlWidget::runStepLoop(bool&) {}
void tcTestFixtureControlWidget::runShutdownSequence() {}
void tcTestFixtureControlWidget::writeSummary(bool) {}
void tcTestFixtureControlWidget::raiseStop()
{
    stopping = true;
    emit cancellingTests();
}
void tcTestFixtureControlWidget::setCamera(tcCameraInterface* pCamera) { camera = pCamera; }
