#pragma once
#include "tctestserial.h"

class QTimer;

// Waits until a regular expression shows up in the console output, or, with
// an empty pattern, simply for the time-out. May send the console's
// interrupt character periodically while it waits.
class tcTestWait : public tcTestSerial
{
    Q_OBJECT
public:
    tcTestWait(tcTestFixtureControlWidget* controller, int timeoutMs, const QString& description,
               const QString& pattern, bool periodicBreak, int breakIntervalMs, bool lineMode);
    ~tcTestWait() override;

    teTestResult runTest() override;

    // A wait that ignores the run's stop flag ends only by match or time-out
    // (the shut-down and abort routines use it while the run is stopping).
    void setIgnoreCancel(bool abIgnore) { ignoreCancel = abIgnore; }
    bool ignoresCancel() const { return ignoreCancel; }

    int timeoutMs() const { return timeout; }
    QString waitDescription() const { return description; }
    bool hasPeriodicBreak() const { return periodicBreak; }
    int breakIntervalMs() const { return breakInterval; }
    bool isLineMode() const { return lineMode; }

    // "Waiting [up to ]<seconds> second[s] for <description>."
    QString announcement() const;

    // Seeing these patterns tells the controller that the board's Linux is
    // up ("login:") or halted ("System halted").
    static const QString cLoginPattern;
    static const QString cHaltPattern;

signals:
    void setCameraBooted(bool abBooted);

private:
    using tInputSignal = void (tcTestFixtureControlWidget::*)(QByteArray);

    void stopTimers();

    int timeout;
    QString description;
    QTimer* timeoutTimer;
    bool timedOut = false;
    bool periodicBreak;
    int breakInterval;
    QTimer* breakTimer = nullptr;
    bool lineMode;
    tInputSignal inputSignal;
    bool ignoreCancel = false;
};
