// console_ingest: how fast the panel takes in a 4 MiB burst of boot-log text
// from a real pseudo-terminal (read, split into lines, shown in the
// "Connection Output" pane), against the console's line rate of 115200 baud;
// no byte may be lost. console_longest_pass: the longest event-loop pass
// meanwhile.
#include "benchpanel.h"
#include "benchpty.h"
#include "benchreport.h"
#include "bootlog.h"
#include "passwatch.h"
#include <QApplication>
#include <QEventLoop>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <thread>

namespace {
constexpr int cBurstBytes = 4 * 1024 * 1024;
// 115200 baud, 10 bits a byte on the wire.
constexpr double cLineRateBytesPerS = 11520;
constexpr int cGiveUpMs = 120000;
constexpr int cWatchdogS = 170;

struct tcIngest
{
    QByteArray chunks;
    long long lineBytes = 0;
    int lines = 0;
    int reads = 0;
};
} // namespace

int main(int argc, char** argv)
{
    tnBench::setUpProcess();
    QApplication app(argc, argv);
    tnBench::armWatchdog(cWatchdogS);
    BenchConsole console;
    if (!console.ready("console_ingest"))
        return 1;
    const QByteArray burst = tnBench::bootLogText(cBurstBytes);

    tcIngest seen;
    seen.chunks.reserve(cBurstBytes);
    QEventLoop loop;
    QTimer paneFilled;
    QObject::connect(console.bench.panel(), &tcTestFixtureControlWidget::receivedSerialData, &loop,
                     [&](const QByteArray& data) {
                         seen.chunks += data;
                         ++seen.reads;
                     });
    QObject::connect(console.bench.panel(), &tcTestFixtureControlWidget::receivedSerialLine, &loop,
                     [&](const QByteArray& line) {
                         seen.lineBytes += line.size();
                         ++seen.lines;
                         // The pane inserts what came within its refresh
                         // interval together: done when the last line is in it.
                         if (seen.lineBytes == cBurstBytes)
                             paneFilled.start();
                     });
    paneFilled.setInterval(1);
    const QString lastLine = QString::fromUtf8(burst).trimmed().section('\n', -1);
    QObject::connect(&paneFilled, &QTimer::timeout, &loop, [&] {
        // The pane shows the burst's end: it keeps only its last characters.
        if (console.bench.console()->toPlainText().trimmed().endsWith(lastLine))
            loop.quit();
    });
    QTimer::singleShot(cGiveUpMs, &loop, &QEventLoop::quit);

    // The panel keeps no copy of the console text: what it was handed.
    QString consoleText;
    QObject::connect(&console.bench.panel()->serialConsole(), &tcSerialConsole::textReceived, &loop,
                     [&](const QString& text) { consoleText += text; });
    PassWatch passes;
    passes.start();
    const auto start = tnBench::tClock::now();
    std::thread writer([&] { console.board.write(burst); });
    loop.exec();
    const double elapsedMs = tnBench::msSince(start);
    passes.stop();
    writer.join();

    const QString shown = console.bench.console()->toPlainText();
    const long long paneChars = shown.size();
    const bool intact = seen.chunks == burst && seen.lineBytes == cBurstBytes
                        && consoleText == QString::fromUtf8(burst)
                        && QString::fromUtf8(burst).endsWith(shown);
    tnBench::detail(QString("console: %1 bytes sent; %2 in chunks over %3 reads, %4 in %5 lines, %6 characters "
                            "in the pane; %7 in %8 ms")
                        .arg(cBurstBytes)
                        .arg(seen.chunks.size())
                        .arg(seen.reads)
                        .arg(seen.lineBytes)
                        .arg(seen.lines)
                        .arg(paneChars)
                        .arg(intact ? "nothing lost" : "BYTES LOST OR CHANGED")
                        .arg(elapsedMs, 0, 'f', 0));
    const double rate = seen.lineBytes / (elapsedMs / 1000.0);
    tnBench::figure("console_ingest", rate, "bytes/s", cLineRateBytesPerS, "bytes/s");
    tnBench::figure("console_longest_pass", passes.longestMs(), "ms");
    return intact ? 0 : 1;
}
