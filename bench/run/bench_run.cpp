// step_overhead, run_wall and gui_freeze: whole production runs of the
// panel against the simulated board (a separate process, zero boot time),
// an operator who answers every box at once and the viewer's simulated
// camera. A step's time runs from the end of the step before to its own end,
// so the engine's work between steps counts too. The steps that wait for
// the board or the camera are told apart from those that do not; the floor
// of a whole run is what the board and the camera needed plus the PNG save
// and load that the capture and the image check must do.
#include "benchpanel.h"
#include "benchreport.h"
#include "benchsimrun.h"
#include "instantoperator.h"
#include "passwatch.h"
#include "runtimeline.h"
#include "steps/tctestprompt.h"
#include "steps/tctestquestion.h"
#include "steps/tctestwait.h"
#include "tcimagebuffer.h"
#include "tcpluginmanager.h"
#include "tcsimcamera.h"
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QImage>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <csignal>

namespace {
constexpr int cRuns = 5;
// Bare message boxes timed for the floor of a step that asks the operator.
constexpr int cBareBoxes = 15;
constexpr int cFloorRepeats = 3;
// Operations whose longest stretch is shorter are left out of the breakdown.
constexpr double cBreakdownMinMs = 2.0;
constexpr int cWatchdogS = 170;
// The board notices a closed console within its own poll period; a run
// also never starts within the second of the last one (its file names).
constexpr int cBetweenRunsMs = 100;
// The shortest window the lost console's CPU share is taken over.
constexpr double cLostWindowMs = 5000;
const char* const cImageFormat = "PNG";
constexpr int cPngQuality = 0;
const char* const cReferencePath = ":/ref_imgs/usb3_ref_img.png";
const char* const cSucceeded = "Test Set Summary: Succeeded";
const char* const cBareBoxText = "Flip the main power switch to the on position.";

struct tcRun
{
    QVector<RunTimeline::tcStepTime> steps;
    double wallMs = 0;
    double boardMs = 0;
    double cameraMs = 0;
    double freezeMs = 0;
    QString freezeCause;
    QVector<QPair<QString, double>> freezeParts;
    bool passed = false;
};

void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void waitForNextSecond(qint64 lastSecond)
{
    pause(cBetweenRunsMs);
    while (QDateTime::currentSecsSinceEpoch() == lastSecond)
        pause(cBetweenRunsMs / 10);
}

// A message box set up as a step sets up its own.
struct tcBoxSetup
{
    QString title = "Bench";
    QString text = cBareBoxText;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok | QMessageBox::Cancel;
    QMessageBox::StandardButton defaultButton = QMessageBox::Ok;
};

// What any step that asks the operator costs at least: a message box shown
// modally, answered at once by the same operator, and closed.
double bareBoxMs(const tcBoxSetup& setup = tcBoxSetup())
{
    QVector<double> times;
    for (int i = 0; i < cBareBoxes; ++i) {
        const auto start = tnBench::tClock::now();
        QMessageBox box;
        box.setWindowTitle(setup.title);
        box.setText(setup.text);
        box.setStandardButtons(setup.buttons);
        box.setDefaultButton(setup.defaultButton);
        box.exec();
        times << tnBench::msSince(start);
    }
    return tnBench::median(times);
}

// The box of a prompt or question step of the sequence; none for the others.
bool stepBox(const tcTestStep* step, tcBoxSetup& setup)
{
    if (const auto* prompt = qobject_cast<const tcTestPrompt*>(step)) {
        setup = {prompt->promptTitle(), prompt->builtText()};
        return true;
    }
    if (const auto* question = qobject_cast<const tcTestQuestion*>(step)) {
        setup = {question->questionTitle(), question->questionText(),
                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                 QMessageBox::StandardButton(question->expected())};
        return true;
    }
    return false;
}

// Each step's own box timed alone, set up as the step sets it up; -1 for
// a step without one.
QVector<double> ownBoxMs(const QVector<tcTestStep*>& sequence)
{
    QVector<double> times;
    for (const tcTestStep* step : sequence) {
        tcBoxSetup setup;
        times << (stepBox(step, setup) ? bareBoxMs(setup) : -1.0);
    }
    return times;
}

// What the prompt and question steps take beyond their own box: the median
// over the runs of step time less its box.
double beyondOwnBoxMs(const QVector<double>& ownBoxes, const QVector<tcRun>& runs)
{
    QVector<double> beyond;
    for (const tcRun& run : runs) {
        for (int i = 0; i < run.steps.size() && i < ownBoxes.size(); ++i) {
            if (ownBoxes.at(i) >= 0)
                beyond << run.steps.at(i).ms - ownBoxes.at(i);
        }
    }
    return tnBench::median(beyond);
}

struct tcLostConsole
{
    double cpuShare = -1;
    double seconds = 0;     // the window the share is taken over
    double runSeconds = 0;  // from the loss to the run's end
    bool recorded = false;
};

// lost_console_cpu: one more run, against a board whose console goes away
// in the middle of its script; the CPU share of the whole process from the
// moment the board's side is gone (its simulator exits with it) to the end
// of the run, over at least cLostWindowMs, and whether the run still left
// its records.
tcLostConsole lostConsoleRun(BenchPanel& bench, QProcess*& board, qint64 lastStart)
{
    tcLostConsole result;
    QProcess sim;
    const QString port = tnBenchSimRun::startBoard(sim, FIXTURE_BENCH_BOARD_SIM, FIXTURE_BENCH_VANISH_SCENARIO);
    if (port.isEmpty())
        return result;
    tcTestFixtureControlWidget* panel = bench.panel();
    auto* ports = panel->findChild<QComboBox*>("serialPortComboBox");
    ports->addItem(port);
    ports->setCurrentText(port);
    board = &sim;
    double cpuAtLoss = -1;
    tnBench::tClock::time_point lossAt;
    QObject::connect(&sim, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &sim, [&] {
        cpuAtLoss = tnBench::processCpuSeconds();
        lossAt = tnBench::tClock::now();
    });
    waitForNextSecond(lastStart);
    panel->findChild<QSpinBox*>("serialNumSpinBox")->setValue(58);
    panel->findChild<QPushButton*>("runCancelButton")->click();
    board = nullptr;
    if (cpuAtLoss < 0)
        return result;
    // The run ends within milliseconds of the loss: the share is taken over
    // a window of at least cLostWindowMs, the panel idle after the run, so
    // that a loop left spinning would show and a short run's start-up does
    // not pass for one.
    const double runMs = tnBench::msSince(lossAt);
    if (runMs < cLostWindowMs)
        pause(int(cLostWindowMs - runMs));
    result.runSeconds = runMs / 1000.0;
    result.seconds = tnBench::msSince(lossAt) / 1000.0;
    result.cpuShare = 100.0 * (tnBench::processCpuSeconds() - cpuAtLoss) / result.seconds;
    // The log folder of the work order holds the run's two log files.
    QStringList records;
    QDirIterator files(bench.scratch("logs"), {"*-58-*.log"}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        records << files.next();
    result.recorded = records.size() == 2 && !panel->failureList().isEmpty();
    return result;
}

// Each operation's longest stretch, worst of the runs, longest first.
QVector<QPair<QString, double>> freezeBreakdown(const QVector<tcRun>& runs)
{
    QVector<QPair<QString, double>> worst;
    for (const tcRun& run : runs) {
        for (const auto& part : run.freezeParts) {
            auto known = std::find_if(worst.begin(), worst.end(), [&](const auto& w) { return w.first == part.first; });
            if (known == worst.end())
                worst.append(part);
            else
                known->second = std::max(known->second, part.second);
        }
    }
    std::stable_sort(worst.begin(), worst.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return worst;
}

template <class Fn> double timed(Fn&& body)
{
    const auto start = tnBench::tClock::now();
    body();
    return tnBench::msSince(start);
}
} // namespace

int main(int argc, char** argv)
{
    tnBench::setUpProcess();
    QApplication app(argc, argv);
    tnBench::armWatchdog(cWatchdogS);

    QProcess sim;
    const QString port = tnBenchSimRun::startBoard(sim, FIXTURE_BENCH_BOARD_SIM, FIXTURE_BENCH_SCENARIO);
    if (port.isEmpty()) {
        tnBench::detail("run: the board simulator did not start: " + QString::fromLocal8Bit(sim.readAllStandardError()));
        return 1;
    }
    BenchPanel bench(port);
    tnBenchSimRun::fillSession(bench);
    tcTestFixtureControlWidget* panel = bench.panel();

    // The simulated camera computes its test frame once, on the GUI thread,
    // when it delivers its first frame; a real camera's frames come ready
    // from its driver. Computed here, so that the first run's freeze is the
    // plug-in's own.
    tcSimCamera::sensorRampMono16();
    tcSimCamera camera;
    RunTimeline timeline(panel, &camera);
    QObject::connect(&camera, &tcSimCamera::cameraChanged, panel, &tcTestFixtureControlWidget::setCamera);
    tcPluginManager::getInstance()->setCmdRunner(&camera);
    InstantOperator person(&camera);

    // Zero boot time: the board is switched on just as the fixture starts
    // waiting for it, and is at its login prompt at once.
    QProcess* board = &sim;
    if (tcTestWait* wait = tnBenchSimRun::bootWait(panel)) {
        QObject::connect(wait, &tcTestStep::log, &sim, [&board] {
            if (board)
                ::kill(pid_t(board->processId()), SIGUSR1);
        });
    }

    auto* button = panel->findChild<QPushButton*>("runCancelButton");
    PassWatch passes;
    QVector<tcRun> runs;
    qint64 lastStart = 0;
    for (int i = 0; i < cRuns; ++i) {
        waitForNextSecond(lastStart);
        panel->findChild<QSpinBox*>("serialNumSpinBox")->setValue(57);
        lastStart = QDateTime::currentSecsSinceEpoch();
        timeline.begin();
        passes.start();
        button->click();
        passes.stop();
        timeline.end();
        timeline.explain(passes);

        tcRun run;
        run.steps = timeline.steps();
        run.wallMs = timeline.wallMs();
        run.cameraMs = timeline.cameraMs();
        for (const auto& step : qAsConst(run.steps))
            run.boardMs += step.waitsForBoard ? step.ms : 0;
        run.freezeMs = passes.longestMs();
        run.freezeCause = passes.longestCause();
        run.freezeParts = passes.breakdown();
        run.passed = timeline.complete() && panel->failureList().isEmpty()
                     && bench.status()->toPlainText().contains(cSucceeded);
        if (!run.passed)
            tnBench::detail("run " + QString::number(i + 1) + " did not pass: " + panel->failureList().join("; "));
        runs << run;
    }
    const tcLostConsole lost = lostConsoleRun(bench, board, lastStart);
    tcPluginManager::getInstance()->setCmdRunner(nullptr);
    const double boxMs = bareBoxMs();
    const QVector<tcTestStep*> sequence = *panel->sequences().value(panel->boardTestName());
    const QVector<double> ownBoxes = ownBoxMs(sequence);
    const double beyondBoxMs = beyondOwnBoxMs(ownBoxes, runs);
    // The first prompt's box: two sentences, wrapped.
    const auto firstPrompt = std::find_if(sequence.begin(), sequence.end(),
                                          [](const tcTestStep* step) { return qobject_cast<const tcTestPrompt*>(step); });
    const QString promptText =
        firstPrompt == sequence.end() ? QString() : qobject_cast<const tcTestPrompt*>(*firstPrompt)->builtText();
    const double promptBoxMs = ownBoxes.value(int(firstPrompt - sequence.begin()), -1.0);

    // What a run cannot do without: the capture's PNG save, the check's load
    // and compare.
    const tcImageBuffer frame(tcSimCamera::cSensorWidth, tcSimCamera::cSensorHeight, tcImageBuffer::cMono16,
                              tcSimCamera::sensorRampMono16());
    const QString file = bench.scratch("frame.png");
    const QImage reference(cReferencePath);
    bool same = false;
    QVector<double> saves, loads;
    for (int i = 0; i < cFloorRepeats; ++i) {
        saves << timed([&] { frame.toQImage(0)->save(file, cImageFormat, cPngQuality); });
        loads << timed([&] { same = QImage(file) == reference; });
    }
    const double saveMs = tnBench::median(saves);
    const double loadMs = tnBench::median(loads);

    QVector<double> stepMs, wallMs, floorMs;
    QStringList freezes;
    tcRun worst;
    bool allPassed = true;
    for (const tcRun& run : qAsConst(runs)) {
        for (const auto& step : run.steps) {
            if (!step.waitsForBoard && !step.waitsForCamera)
                stepMs << step.ms;
        }
        wallMs << run.wallMs;
        freezes << tnBench::number(run.freezeMs);
        floorMs << run.boardMs + run.cameraMs + saveMs + loadMs;
        if (run.freezeMs >= worst.freezeMs)
            worst = run;
        allPassed = allPassed && run.passed;
    }
    for (const auto& step : runs.last().steps) {
        const char* kind = step.waitsForBoard ? "waits for the board" : step.waitsForCamera ? "waits for the camera" : "";
        tnBench::detail(QString("last run: %1 %2 ms %3").arg(step.what, -48).arg(tnBench::number(step.ms), 7).arg(kind));
    }
    tnBench::detail(QString("last run: board %1 ms, camera %2 ms, wall %3 ms; PNG save %4 ms, load and compare %5 ms "
                            "(%6); a bare message box %7 ms; %8 boxes answered; %9 runs %10")
                        .arg(tnBench::number(runs.last().boardMs), tnBench::number(runs.last().cameraMs),
                             tnBench::number(runs.last().wallMs), tnBench::number(saveMs), tnBench::number(loadMs),
                             same ? "equal" : "NOT EQUAL", tnBench::number(boxMs))
                        .arg(person.answered())
                        .arg(runs.size())
                        .arg(allPassed ? "passed" : "DID NOT ALL PASS"));
    for (const QString& surprise : person.surprises() + bench.hostMessages())
        tnBench::detail("unexpected message: " + surprise);
    tnBench::detail(QString("a bare message box with the first prompt's text (\"%1\") %2 ms")
                        .arg(promptText, tnBench::number(promptBoxMs)));
    tnBench::detail(QString("prompt and question steps beyond their own box (each timed alone with the step's "
                            "title, text and buttons), median: %1 ms")
                        .arg(tnBench::number(beyondBoxMs)));
    tnBench::detail("gui_freeze: longest stretch without serving events per run " + freezes.join(", ")
                    + " ms; the longest: " + (worst.freezeCause.isEmpty() ? QString("no single operation") : worst.freezeCause)
                    + "; its floor is the frame's conversion and PNG save alone");

    for (const auto& part : freezeBreakdown(runs)) {
        if (part.second >= cBreakdownMinMs)
            tnBench::detail(QString("gui_freeze breakdown: %1 ms %2").arg(tnBench::number(part.second), 7).arg(part.first));
    }
    tnBench::figure("step_overhead", tnBench::median(stepMs), "ms", boxMs, "ms");
    tnBench::figure("run_wall", tnBench::median(wallMs), "ms", tnBench::median(floorMs), "ms");
    tnBench::figure("gui_freeze", worst.freezeMs, "ms", saveMs, "ms");
    tnBench::detail(QString("lost console: %1 s from the loss to the end of the run, CPU share over %2 s; records %3")
                        .arg(tnBench::number(lost.runSeconds), tnBench::number(lost.seconds))
                        .arg(lost.recorded ? "written" : "MISSING"));
    tnBench::figure("lost_console_cpu", lost.cpuShare, "%");
    sim.terminate();
    sim.waitForFinished();
    return allPassed && same && lost.recorded ? 0 : 1;
}
