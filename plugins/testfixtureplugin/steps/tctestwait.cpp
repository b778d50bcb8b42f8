#include "tctestwait.h"
#include "controller/tctestfixturecontrolwidget.h"
#include "errorcodes.h"
#include <QTimer>

const QString tcTestWait::cLoginPattern = QStringLiteral("login:");
const QString tcTestWait::cHaltPattern = QStringLiteral("System halted");

namespace {
constexpr int cOneSecondMs = 1000;
} // namespace

tcTestWait::tcTestWait(tcTestFixtureControlWidget* ctrl, int timeoutMs, const QString& asDescription,
                       const QString& asPattern, bool abPeriodicBreak, int breakIntervalMs, bool abLineMode)
    : tcTestSerial(ctrl, asPattern),
      timeout(timeoutMs),
      description(asDescription),
      timeoutTimer(new QTimer),
      periodicBreak(abPeriodicBreak),
      breakInterval(breakIntervalMs),
      lineMode(abLineMode),
      inputSignal(abLineMode ? &tcTestFixtureControlWidget::receivedSerialLine
                             : &tcTestFixtureControlWidget::receivedSerialData)
{
    timeoutTimer->setSingleShot(true);
    timeoutTimer->setTimerType(Qt::PreciseTimer);
    connect(timeoutTimer, &QTimer::timeout, this, [this] { timedOut = true; });
    if (periodicBreak) {
        breakTimer = new QTimer;
        breakTimer->setSingleShot(false);
        breakTimer->setTimerType(Qt::PreciseTimer);
        connect(breakTimer, &QTimer::timeout, this, [this] { emit serialWriteLine(QString(cInterruptChar)); });
    }
    connect(this, &tcTestWait::setCameraBooted, controller, &tcTestFixtureControlWidget::setCameraBooted);
    // A prompt may be cut anywhere between two reads of the port.
    setMatchAcrossReads(!lineMode);
}

tcTestWait::~tcTestWait()
{
    delete timeoutTimer;
    delete breakTimer;
}

QString tcTestWait::announcement() const
{
    const bool hasPattern = !tokenExpression->pattern().isEmpty();
    return QStringLiteral("Waiting ") + (hasPattern ? QStringLiteral("up to ") : QString())
        + QString::number(timeout / 1000.0, 'g', 6)
        + (timeout == cOneSecondMs ? QStringLiteral(" second ") : QStringLiteral(" seconds ")) + QStringLiteral("for ")
        + description + QStringLiteral(".");
}

void tcTestWait::stopTimers()
{
    timeoutTimer->stop();
    if (breakTimer)
        breakTimer->stop();
}

teTestResult tcTestWait::runTest()
{
    const bool hasPattern = !tokenExpression->pattern().isEmpty();
    // The inputs of the last run only; a wait that runs in every run must
    // not keep them all.
    received.clear();
    emit log(name, announcement(), eNone);

    if (hasPattern) {
        forgetEarlierReads();
        connect(controller, inputSignal, this, &tcTestWait::parseForToken);
    }
    // A negative time-out would never start the timer and never end the wait.
    timeoutTimer->start(qMax(0, timeout));
    if (breakTimer)
        breakTimer->start(breakInterval);

    // The boot wait expects the board to start; every other wait for the
    // board's words ends when it restarts. A plain delay needs no console.
    const teRestart restart = tokenExpression->pattern() == cLoginPattern ? eRestartExpected : eRestartEnds;
    teTestResult result = ePass;
    bool cancelled = false;
    QString fault;
    for (;;) {
        // A match that arrived in the same read as a restart still counts.
        if (hasPattern && !matched)
            fault = consoleFault(restart);
        if (timedOut || matched || !fault.isEmpty()) {
            stopTimers();
            break;
        }
        waitSlice();
        if (!ignoreCancel && stopRequested()) {
            emit logResult(eCancelled);
            result = eCancelled;
            cancelled = true;
            break;
        }
    }

    if (!cancelled) {
        // A match that arrived in the same pass as the time-out still fails.
        if (!fault.isEmpty()) {
            result = failOnConsole(fault);
        } else if (!hasPattern || !timedOut) {
            emit logResult(ePass);
            const QString pattern = tokenExpression->pattern();
            if (pattern == cLoginPattern)
                emit setCameraBooted(true);
            else if (pattern == cHaltPattern)
                emit setCameraBooted(false);
            result = ePass;
        } else {
            emit testError(errorText(eTimeoutError).arg(description, tokenExpression->pattern()), fatalOnError);
            emit logResult(eFail);
            result = eFail;
        }
    }

    if (hasPattern)
        disconnect(controller, inputSignal, this, &tcTestWait::parseForToken);
    forgetEarlierReads();
    matched = false;
    timedOut = false;
    stopTimers();
    return result;
}
