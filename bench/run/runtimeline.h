#pragma once
#include "benchreport.h"
#include <QObject>
#include <QString>
#include <QVector>

class PassWatch;
class tcCameraInterface;
class tcSimCamera;
class tcTestFixtureControlWidget;
class tcTestStep;

// The time line of one production run, taken from the outside: the first
// step's announcement, every step's end (the progress bar moves after each
// step), the handling of each camera frame, and the run's end.
class RunTimeline : public QObject
{
    Q_OBJECT
public:
    struct tcStepTime
    {
        QString what;  // class and name
        bool waitsForBoard = false;
        bool waitsForCamera = false;
        double ms = 0;  // from the end of the step before, engine work included
    };

    // Watch the panel's current sequence; call before the camera opens.
    RunTimeline(tcTestFixtureControlWidget* panel, tcSimCamera* camera);

    void begin();
    void end();

    QVector<tcStepTime> steps() const;
    double wallMs() const { return tnBench::msBetween(clicked, finished); }
    // From the grab step's start to the frame reaching the steps.
    double cameraMs() const;
    bool complete() const;
    // Hands the run's operations to the pass watch, to name a long stretch.
    void explain(PassWatch& passes) const;

private:
    void frameArrived(tcCameraInterface* camera);

    QVector<tcTestStep*> sequence;
    tnBench::tClock::time_point clicked;
    tnBench::tClock::time_point firstStart;
    tnBench::tClock::time_point finished;
    QVector<tnBench::tClock::time_point> stepEnds;
    tnBench::tClock::time_point frameFrom;
    tnBench::tClock::time_point frameTo;
    bool started = false;
    bool framed = false;
};
