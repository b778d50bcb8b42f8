/*
 * Times a production run from outside by listening to signals. The first step's log marks the
 * start, each positive progress-bar value records one step end, and a camera frame's arrival and
 * its delivery bracket the frame handling. begin() clears the marks before a run and end() stamps
 * its finish. steps(), cameraMs() and explain() then measure each step from the end of the one
 * before it, and the first step from its first log. The camera must be watched before it opens,
 * because frameArrived only hooks NewFrame when cameraChanged fires.
 */
#include "runtimeline.h"
#include "controller/tctestfixturecontrolwidget.h"
#include "passwatch.h"
#include "tccamerainterface.h"
#include "tcsimcamera.h"
#include <QProgressBar>

namespace {
const char* const cProgressBar = "testProgressBar";
const QStringList cBoardWaits = {"tcTestWait", "tcTestScript"};
const char* const cCameraWait = "tcTestGrabUsb3";
const char* const cPreparation = "run preparation (session checks, log folder, opening the port)";
const char* const cFrameHandling = "a camera frame reaching the steps (handed to the frame saver)";
const char* const cSummary = "summary, log files and record";
} // namespace

RunTimeline::RunTimeline(tcTestFixtureControlWidget* panel, tcSimCamera* camera)
{
    // When the panel holds no sequence under its board test name, the sequence stays empty, so
    // complete() needs zero step ends.
    if (const QVector<tcTestStep*>* list = panel->sequences().value(panel->boardTestName()))
        sequence = *list;
    if (!sequence.isEmpty()) {
        connect(sequence.first(), &tcTestStep::log, this, [this] {
            // Only the first log after begin() counts, so later logs of the first step do not move
            // firstStart.
            if (!started) {
                started = true;
                firstStart = tnBench::tClock::now();
            }
        });
    }
    connect(panel->findChild<QProgressBar*>(cProgressBar), &QProgressBar::valueChanged, this, [this](int value) {
        // Zero is skipped, so a reset of the bar adds no step end; each positive value appends one
        // end, in step order.
        if (value > 0)
            stepEnds << tnBench::tClock::now();
    });
    // Connected before the panel's own handler, so that the mark is taken
    // before any step handles the frame; frameDelivered comes after all.
    connect(camera, &tcSimCamera::cameraChanged, this, &RunTimeline::frameArrived);
    connect(camera, &tcSimCamera::frameDelivered, this, [this] {
        // frameTo is taken only once a NewFrame has set framed during this run.
        if (framed)
            frameTo = tnBench::tClock::now();
    });
}

void RunTimeline::frameArrived(tcCameraInterface* camera)
{
    if (!camera)
        return;
    // Every later frame overwrites frameFrom, so it holds the arrival of the last frame seen.
    connect(camera, &tcCameraInterface::NewFrame, this, [this] {
        framed = true;
        frameFrom = tnBench::tClock::now();
    });
}

void RunTimeline::begin()
{
    started = false;
    framed = false;
    stepEnds.clear();
    clicked = tnBench::tClock::now();
}

void RunTimeline::end()
{
    finished = tnBench::tClock::now();
}

bool RunTimeline::complete() const
{
    // For example, seven steps need seven progress values, one announced start and one frame.
    return started && framed && stepEnds.size() == sequence.size();
}

QVector<RunTimeline::tcStepTime> RunTimeline::steps() const
{
    QVector<tcStepTime> times;
    // The loop is bounded by both vectors, so a run cut short yields only the steps that ended.
    for (int i = 0; i < sequence.size() && i < stepEnds.size(); ++i) {
        const QString className = sequence.at(i)->metaObject()->className();
        tcStepTime step;
        step.what = className + " '" + sequence.at(i)->stepName() + "'";
        step.waitsForBoard = cBoardWaits.contains(className);
        step.waitsForCamera = className == cCameraWait;
        // For example, a first log at 0 ms and ends at 40 and 100 ms give 40 ms and 60 ms.
        step.ms = tnBench::msBetween(i == 0 ? firstStart : stepEnds.at(i - 1), stepEnds.at(i));
        times << step;
    }
    return times;
}

double RunTimeline::cameraMs() const
{
    // The loop starts at 1 because a grab step's start is the previous step's end. A grab in first
    // place, or no grab at all, gives 0.
    for (int i = 1; i < sequence.size() && i < stepEnds.size(); ++i) {
        if (sequence.at(i)->metaObject()->className() == QString(cCameraWait))
            return tnBench::msBetween(stepEnds.at(i - 1), frameFrom);
    }
    return 0;
}

void RunTimeline::explain(PassWatch& passes) const
{
    // The spans below index every step end and use last(), so an incomplete run would read past
    // stepEnds.
    if (!complete())
        return;
    passes.addSpan(cPreparation, clicked, firstStart);
    for (int i = 0; i < sequence.size(); ++i) {
        const QString what = QString(sequence.at(i)->metaObject()->className()) + " '"
                             + sequence.at(i)->stepName() + "' (step " + QString::number(i + 1) + ")";
        passes.addSpan(what, i == 0 ? firstStart : stepEnds.at(i - 1), stepEnds.at(i));
    }
    passes.addSpan(cFrameHandling, frameFrom, frameTo);
    // The summary runs from the last step's end to the moment end() was called.
    passes.addSpan(cSummary, stepEnds.last(), finished);
}
