// reaction_p50, reaction_p99 and reaction_flood_p99: the time from a
// matching text written on the board's side of a real pseudo-terminal to the
// end of the console wait that was waiting for it, in line mode (the halt
// wait) and chunk mode (the prompt wait), without and with a console flood.
#include "benchpanel.h"
#include "benchpty.h"
#include "benchreport.h"
#include "boardthreads.h"
#include "steps/stepfactories.h"
#include "steps/tctestwait.h"
#include <QApplication>
#include <memory>
#include <random>

namespace {
constexpr int cTrials = 200;
constexpr int cWaitTimeoutMs = 5000;
constexpr int cPromptBreakMs = 1000;
constexpr int cNoBreakMs = 100000;
// The answer comes this long after the wait started, so it finds the wait
// anywhere in its 10 ms slice.
constexpr int cMinDelayUs = 2000;
constexpr int cMaxDelayUs = 12000;
// A flood of console text at the rate the panel must at least take in.
constexpr double cFloodBytesPerS = 100 * 11520.0;
constexpr int cWatchdogS = 120;
const QByteArray cHaltLine = "reboot: System halted\n";
const QByteArray cPrompt = "\r\nroot@usb3board:~# ";

struct tcSeries
{
    QVector<double> ms;
    int misses = 0;
};

class ReactionBench
{
public:
    ReactionBench(BenchPty& pty, tcTestFixtureControlWidget* panel)
        : answer(pty),
          lineWait(newWaitForHalt(panel, cWaitTimeoutMs, false, cNoBreakMs)),
          chunkWait(newWaitForPrompt(panel, cWaitTimeoutMs, true, cPromptBreakMs))
    {
    }

    // Alternates line mode and chunk mode, half the trials each.
    tcSeries run(int trials)
    {
        tcSeries series;
        for (int i = 0; i < trials; ++i) {
            const bool lineMode = i % 2 == 0;
            answer.post(lineMode ? cHaltLine : cPrompt, delay(random));
            const teTestResult result = (lineMode ? lineWait : chunkWait)->runTest();
            const auto ended = tnBench::tClock::now();
            if (result == ePass)
                series.ms << tnBench::msBetween(answer.writtenAt(), ended);
            else
                ++series.misses;
        }
        return series;
    }

private:
    DelayedAnswer answer;
    std::unique_ptr<tcTestWait> lineWait;
    std::unique_ptr<tcTestWait> chunkWait;
    std::mt19937 random{20240611};
    std::uniform_int_distribution<int> delay{cMinDelayUs, cMaxDelayUs};
};

void describe(const char* what, const tcSeries& series)
{
    tnBench::detail(QString("%1: %2 trials, p50 %3 ms, p99 %4 ms, max %5 ms, %6 missed")
                        .arg(what)
                        .arg(series.ms.size() + series.misses)
                        .arg(tnBench::number(tnBench::percentile(series.ms, 50)))
                        .arg(tnBench::number(tnBench::percentile(series.ms, 99)))
                        .arg(tnBench::number(tnBench::percentile(series.ms, 100)))
                        .arg(series.misses));
}
} // namespace

int main(int argc, char** argv)
{
    tnBench::setUpProcess();
    QApplication app(argc, argv);
    tnBench::armWatchdog(cWatchdogS);
    BenchConsole console;
    if (!console.ready("reaction"))
        return 1;
    ReactionBench reaction(console.board, console.bench.panel());
    const tcSeries quiet = reaction.run(cTrials);
    tcSeries flooded;
    long long floodBytes = 0;
    {
        ConsoleFlood flood(console.board, cFloodBytesPerS);
        flooded = reaction.run(cTrials);
        floodBytes = flood.sent();
    }
    describe("quiet console", quiet);
    describe(qPrintable(QString("console flood of %1 bytes/s (%2 bytes)")
                            .arg(tnBench::number(cFloodBytesPerS))
                            .arg(floodBytes)),
             flooded);
    tnBench::figure("reaction_p50", tnBench::percentile(quiet.ms, 50), "ms");
    tnBench::figure("reaction_p99", tnBench::percentile(quiet.ms, 99), "ms");
    tnBench::figure("reaction_flood_p99", tnBench::percentile(flooded.ms, 99), "ms");
    return quiet.misses + flooded.misses == 0 ? 0 : 1;
}
