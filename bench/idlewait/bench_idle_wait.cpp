// idle_wait_cpu: the share of one core that a console wait uses while it
// waits 10 s for a pattern that never comes, against the literal idiom
// (processEvents for at most 10 ms, in a loop) measured in the same run.
#include "benchpanel.h"
#include "benchpty.h"
#include "benchreport.h"
#include "steps/stepfactories.h"
#include "steps/tctestwait.h"
#include <QApplication>
#include <QCoreApplication>
#include <memory>

namespace {
constexpr int cWaitMs = 10000;
constexpr int cBreakMs = 1000;
constexpr int cBaselineMs = 2000;
constexpr int cLiteralSliceMs = 10;
constexpr int cWatchdogS = 60;

struct tcCpuShare
{
    double cpuSeconds = 0;
    double wallMs = 0;
    double percent() const { return wallMs > 0 ? 100.0 * cpuSeconds * 1000.0 / wallMs : 0; }
};

template <class Fn> tcCpuShare measure(Fn&& body)
{
    const double cpuBefore = tnBench::processCpuSeconds();
    const auto start = tnBench::tClock::now();
    body();
    return tcCpuShare{tnBench::processCpuSeconds() - cpuBefore, tnBench::msSince(start)};
}

// The waiting idiom as written down, before it learnt to sleep.
void literalIdiom()
{
    const auto start = tnBench::tClock::now();
    while (tnBench::msSince(start) < cBaselineMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, cLiteralSliceMs);
}
} // namespace

int main(int argc, char** argv)
{
    tnBench::setUpProcess();
    QApplication app(argc, argv);
    tnBench::armWatchdog(cWatchdogS);
    BenchConsole console;
    if (!console.ready("idle_wait_cpu"))
        return 1;
    // A silent board on an open port, as while the board boots; the wait
    // sends its interrupt character every second as the production one does.
    const tcCpuShare baseline = measure(literalIdiom);
    std::unique_ptr<tcTestWait> wait(newWaitForPrompt(console.bench.panel(), cWaitMs, true, cBreakMs));
    teTestResult result = eNone;
    const tcCpuShare idle = measure([&] { result = wait->runTest(); });

    tnBench::detail(QString("idle wait: %1 s CPU over %2 ms, ended %3 (a time-out is expected); "
                            "literal idiom: %4 s CPU over %5 ms")
                        .arg(idle.cpuSeconds, 0, 'f', 4)
                        .arg(idle.wallMs, 0, 'f', 0)
                        .arg(result == eFail ? "by time-out" : "unexpectedly")
                        .arg(baseline.cpuSeconds, 0, 'f', 4)
                        .arg(baseline.wallMs, 0, 'f', 0));
    tnBench::figure("idle_wait_cpu", idle.percent(), "%", baseline.percent(), "%");
    return result == eFail ? 0 : 1;
}
