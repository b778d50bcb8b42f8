// journal_share_2000_events: one whole production run of the panel against
// the simulated board (zero boot time), whose script reports 2,000 partial
// failures before it finishes: each is an event of the run's journal. The
// figure is the share of the run's wall time spent in the journal's writes
// and syncs (from the moment an event's line is ready to the moment it is
// written, and synced where it is), read through the journal's write hook.
// The benchmark fails unless the run recorded every failure.
#include "benchpanel.h"
#include "benchreport.h"
#include "benchsimrun.h"
#include "instantoperator.h"
#include "steps/tctestwait.h"
#include "tcpluginmanager.h"
#include "tcrunjournal.h"
#include "tcsimcamera.h"
#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <csignal>

namespace {
constexpr int cEvents = 2000;
constexpr int cWatchdogS = 300;
const char* const cScenarioHead = "hostname    usb3board\nboot-time   0\nversion     12\n\nscript\n"
                                  "TESTFIXTURE:Supply rails within limits\n";
const char* const cPartialFail = "TESTFIXTURE:PARTIALFAIL:ERR260-1 Status LED off at check %1\n";
const char* const cFinish = "TESTFIXTURE:FINISH:SUCCESS\n";

QString writeScenario(const QString& file)
{
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return QString();
    QByteArray text = cScenarioHead;
    for (int i = 1; i <= cEvents; ++i)
        text += QString(cPartialFail).arg(i).toUtf8();
    text += cFinish;
    return out.write(text) == text.size() ? file : QString();
}

} // namespace

int main(int argc, char** argv)
{
    tnBench::setUpProcess();
    QApplication app(argc, argv);
    tnBench::armWatchdog(cWatchdogS);

    BenchPanel setup;
    const QString scenario = writeScenario(setup.scratch("partial-fails.scn"));
    QProcess sim;
    const QString port = scenario.isEmpty() ? QString() : tnBenchSimRun::startBoard(sim, FIXTURE_BENCH_BOARD_SIM, scenario);
    if (port.isEmpty()) {
        tnBench::detail("journal: the board simulator did not start: " + QString::fromLocal8Bit(sim.readAllStandardError()));
        return 1;
    }
    BenchPanel bench(port);
    tnBenchSimRun::fillSession(bench);
    tcTestFixtureControlWidget* panel = bench.panel();
    tcSimCamera camera;
    QObject::connect(&camera, &tcSimCamera::cameraChanged, panel, &tcTestFixtureControlWidget::setCamera);
    tcPluginManager::getInstance()->setCmdRunner(&camera);
    InstantOperator person(&camera);
    if (tcTestWait* wait = tnBenchSimRun::bootWait(panel)) {
        QObject::connect(wait, &tcTestStep::log, &sim, [&sim] { ::kill(pid_t(sim.processId()), SIGUSR1); });
    }

    int events = 0;
    double journalMs = 0;
    tnBench::tClock::time_point writing;
    tcRunJournal::setWriteHook([&](const QString&, bool done) {
        if (!done) {
            writing = tnBench::tClock::now();
            return;
        }
        journalMs += tnBench::msSince(writing);
        ++events;
    });
    const auto start = tnBench::tClock::now();
    panel->findChild<QPushButton*>("runCancelButton")->click();
    const double wallMs = tnBench::msSince(start);
    tcRunJournal::setWriteHook({});
    tcPluginManager::getInstance()->setCmdRunner(nullptr);

    const int failures = panel->failureList().size();
    const bool recorded = failures >= cEvents && events >= cEvents;
    tnBench::detail(QString("one run: %1 journal events in %2 ms of %3 ms wall (%4 ms an event); %5 failures recorded")
                        .arg(events)
                        .arg(tnBench::number(journalMs), tnBench::number(wallMs),
                             tnBench::number(events > 0 ? journalMs / events : 0))
                        .arg(failures));
    for (const QString& surprise : person.surprises() + bench.hostMessages())
        tnBench::detail("unexpected message: " + surprise);
    tnBench::figure("journal_share_2000_events", 100.0 * journalMs / wallMs, "%");
    sim.terminate();
    sim.waitForFinished();
    return recorded ? 0 : 1;
}
