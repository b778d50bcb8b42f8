// tagged_line_stall_5mb: the longest time the GUI thread served no event
// while the board test script's listener took in one tagged line of 5 MB
// (the tag, then text without a line end for 5 MB, then the line end), sent
// as fast as the pseudo-terminal takes it; the script then finishes.
#include "benchpanel.h"
#include "benchpty.h"
#include "benchreport.h"
#include "passwatch.h"
#include "steps/tctestlisten.h"
#include <QApplication>
#include <QTimer>
#include <thread>

namespace {
const char* const cTag = "TESTFIXTURE";
constexpr int cLineBytes = 5 * 1000 * 1000;
constexpr int cPieceBytes = 64 * 1024;
constexpr int cListenMs = 120000;
constexpr int cWatchdogS = 200;

void playScript(BenchPty& board)
{
    board.write(QByteArray(cTag) + ":");
    const QByteArray piece(cPieceBytes, 'x');
    for (int sent = 0; sent < cLineBytes; sent += cPieceBytes)
        board.write(piece.left(qMin(cPieceBytes, cLineBytes - sent)));
    board.write(QByteArray("\n") + cTag + ":FINISH:SUCCESS\n");
}
} // namespace

int main(int argc, char** argv)
{
    tnBench::setUpProcess();
    QApplication app(argc, argv);
    tnBench::armWatchdog(cWatchdogS);
    BenchConsole console;
    if (!console.ready("tagged_line_stall_5mb"))
        return 1;

    tcTestListen listener(console.bench.panel(), cTag, cListenMs);
    std::thread writer;
    // The board starts once the listener is in its wait.
    QTimer::singleShot(50, [&] { writer = std::thread([&] { playScript(console.board); }); });
    PassWatch passes;
    passes.start();
    const auto start = tnBench::tClock::now();
    const teTestResult result = listener.runTest();
    const double elapsedMs = tnBench::msSince(start);
    passes.stop();
    if (writer.joinable())
        writer.join();

    const bool passed = result == ePass;
    tnBench::detail(QString("tagged line: %1 bytes, the listener %2 after %3 ms")
                        .arg(cLineBytes)
                        .arg(passed ? "passed" : "DID NOT PASS")
                        .arg(elapsedMs, 0, 'f', 0));
    tnBench::figure("tagged_line_stall_5mb", passes.longestMs(), "ms");
    return passed ? 0 : 1;
}
