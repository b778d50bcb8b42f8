#pragma once
#include "tcteststep.h"
#include <QImage>
#include <QList>
#include <QSharedPointer>
#include <QTimer>

// Makes the open camera deliver a frame over USB 3 through host commands and
// saves the frame as the run's image file for the image check. Only frames
// that arrive during the capture count. Their conversion and save run on
// the panel's frame saver, off the GUI thread; the capture ends once a frame
// of its own has been converted, and the image check waits for the save.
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
    void keepFrame(quint64 job, const QImage& picture);

    QSharedPointer<QImage> capturedFrame;
    QList<tcTestStep*> commands;
    int timeout;
    QTimer frameTimer;
    bool timedOut = false;
    // Frames are taken only while the capture runs; the first save job
    // that is its own.
    bool capturing = false;
    quint64 firstOwnJob = 0;
};
