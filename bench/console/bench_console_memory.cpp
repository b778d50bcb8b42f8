// console_rss_50mb: the resident memory of a panel that took in 50 MB of
// boot-log text from a real pseudo-terminal (read, split into lines, shown in
// the "Connection Output" pane and kept for its log file), at its peak,
// against what a run may use: 100 MB plus 1.5 times the console bytes.
#include "benchpanel.h"
#include "benchpty.h"
#include "benchreport.h"
#include "bootlog.h"
#include <QApplication>
#include <QEventLoop>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <thread>

namespace {
constexpr int cConsoleBytes = 50 * 1000 * 1000;
constexpr int cPieceBytes = 1024 * 1024;
constexpr double cBaseMiB = 100;
constexpr double cPerConsoleByte = 1.5;
constexpr int cGiveUpMs = 240000;
constexpr int cWatchdogS = 300;
constexpr double cBytesPerMiB = 1024.0 * 1024.0;
} // namespace

int main(int argc, char** argv)
{
    tnBench::setUpProcess();
    QApplication app(argc, argv);
    tnBench::armWatchdog(cWatchdogS);
    BenchConsole console;
    if (!console.ready("console_rss_50mb"))
        return 1;
    const QByteArray piece = tnBench::bootLogText(cPieceBytes);
    const int pieces = cConsoleBytes / cPieceBytes;
    const qint64 total = qint64(pieces) * cPieceBytes;
    const double startMiB = tnBench::peakResidentMiB();

    qint64 lineBytes = 0;
    QEventLoop loop;
    QObject::connect(console.bench.panel(), &tcTestFixtureControlWidget::receivedSerialLine, &loop,
                     [&](const QByteArray& line) {
                         lineBytes += line.size();
                         if (lineBytes == total)
                             QTimer::singleShot(200, &loop, &QEventLoop::quit);
                     });
    QTimer::singleShot(cGiveUpMs, &loop, &QEventLoop::quit);
    const auto start = tnBench::tClock::now();
    // The piece is written again and again: the board's text repeats, the
    // panel's memory must not grow with it.
    std::thread writer([&] {
        for (int i = 0; i < pieces; ++i)
            console.board.write(piece);
    });
    loop.exec();
    writer.join();
    const double elapsedMs = tnBench::msSince(start);

    const double peakMiB = tnBench::peakResidentMiB();
    const double consoleMiB = total / cBytesPerMiB;
    const bool intact = lineBytes == total;
    tnBench::detail(QString("console: %1 bytes sent, %2 in lines in %3 ms (%4); resident %5 MiB at the peak before, "
                            "%6 MiB after; %7 characters in the pane")
                        .arg(total)
                        .arg(lineBytes)
                        .arg(elapsedMs, 0, 'f', 0)
                        .arg(intact ? "nothing lost" : "BYTES LOST")
                        .arg(startMiB, 0, 'f', 1)
                        .arg(peakMiB, 0, 'f', 1)
                        .arg(console.bench.console()->document()->characterCount()));
    tnBench::figure("console_rss_50mb", peakMiB, "MiB", cBaseMiB + cPerConsoleByte * consoleMiB, "MiB");
    return intact ? 0 : 1;
}
