#pragma once
#include "tcteststep.h"
#include <QImage>
#include <QList>
#include <QSharedPointer>
#include <QTimer>

// Makes the open camera deliver a frame over USB 3 through host commands and
// saves the frame as the run's image file for the image check.
class tcTestGrabUsb3 : public tcTestStep
{
    Q_OBJECT
public:
    // The shortest time a capture may take, commands included.
    static constexpr int cMinTimeoutMs = 5000;

    tcTestGrabUsb3(tcTestFixtureControlWidget* controller, int timeoutMs);
    ~tcTestGrabUsb3() override;

    teTestResult runTest() override;
    int timeoutMs() const { return timeout; }

public slots:
    void NewFrame(tpImageBuffer pImage) override;

private:
    void buildCommands();
    bool runCommands();
    bool waitForFrame();
    void frameTimedOut();

    QSharedPointer<QImage> capturedFrame;
    QList<tcTestStep*> commands;
    int timeout;
    QTimer frameTimer;
    bool timedOut = false;
};
