/*
 * Connects every step's log, result, error and cancel signals to the controller and reads the
 * run's stop flag from it. It also gives waiting steps a bounded slice of the event loop.
 */
#include "tcteststep.h"
#include "controller/tctestfixturecontrolwidget.h"
#include <QCoreApplication>
#include <QTimer>

tcTestStep::tcTestStep(tcTestFixtureControlWidget* ctrl, QObject* parent)
    : QObject(parent), controller(ctrl)
{
    // Registering the result type by name lets it travel through queued connections.
    qRegisterMetaType<teTestResult>("teTestResult");
    connect(this, &tcTestStep::log, controller, &tcTestFixtureControlWidget::log);
    connect(this, &tcTestStep::logResult, controller, &tcTestFixtureControlWidget::logResult);
    connect(this, &tcTestStep::testError, controller, &tcTestFixtureControlWidget::testError);
    connect(this, &tcTestStep::cancelTests, controller, &tcTestFixtureControlWidget::requestCancelTests);
}

tcTestStep::~tcTestStep() = default;

void tcTestStep::NewFrame(tpImageBuffer pImage)
{
    // By default a frame is released at once, so a step that does not override this keeps no
    // image.
    pImage.reset();
}

bool tcTestStep::stopRequested() const
{
    return controller->isStopping();
}

void tcTestStep::waitSlice()
{
    // A single-shot tick bounds the slice; WaitForMoreEvents lets the thread
    // sleep until that tick or any other event instead of spinning.
    QTimer tick;
    tick.setSingleShot(true);
    tick.setTimerType(Qt::PreciseTimer);
    // If another event wakes the loop first, the local timer is destroyed on return and its tick
    // never arrives later.
    tick.start(cSliceMs);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}
