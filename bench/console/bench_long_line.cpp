// long_line_cpu: a board printing a 1 MB line with no line end (dots, as
// during a long power-off) at the console's line rate; the viewer's CPU
// share (the whole process) while it comes in, shown in the "Connection
// Output" pane. The cost per byte must not grow with the line's length.
#include "benchpanel.h"
#include "benchpty.h"
#include "benchreport.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTextEdit>
#include <QTimer>
#include <chrono>
#include <thread>

namespace {
constexpr int cLineBytes = 1000 * 1000;
// 115200 baud, 10 bits a byte on the wire, sent every 10 ms as a UART's
// adapter hands it on.
constexpr int cTickMs = 10;
constexpr int cBytesPerTick = 115;
constexpr int cWatchdogS = 200;
constexpr int cGiveUpMs = 180000;

void playLine(BenchPty& board, int bytes)
{
    const auto start = std::chrono::steady_clock::now();
    for (int sent = 0, tick = 1; sent < bytes; ++tick) {
        const int piece = qMin(cBytesPerTick, bytes - sent);
        board.write(QByteArray(piece, '.'));
        sent += piece;
        std::this_thread::sleep_until(start + std::chrono::milliseconds(tick * cTickMs));
    }
}
} // namespace

int main(int argc, char** argv)
{
    tnBench::setUpProcess();
    QApplication app(argc, argv);
    tnBench::armWatchdog(cWatchdogS);
    BenchConsole console;
    if (!console.ready("long_line_cpu"))
        return 1;

    long long seen = 0;
    QEventLoop loop;
    QObject::connect(console.bench.panel(), &tcTestFixtureControlWidget::receivedSerialData, &loop,
                     [&](const QByteArray& data) {
                         seen += data.size();
                         if (seen >= cLineBytes)
                             QTimer::singleShot(0, &loop, &QEventLoop::quit);
                     });
    QTimer::singleShot(cGiveUpMs, &loop, &QEventLoop::quit);
    // The panel keeps no copy of the console text: what it was handed.
    QString text;
    QObject::connect(&console.bench.panel()->serialConsole(), &tcSerialConsole::textReceived, &loop,
                     [&](const QString& received) { text += received; });

    const double cpuStart = tnBench::processCpuSeconds();
    const auto start = tnBench::tClock::now();
    std::thread writer([&] { playLine(console.board, cLineBytes); });
    loop.exec();
    const double wallS = tnBench::msSince(start) / 1000.0;
    const double cpuS = tnBench::processCpuSeconds() - cpuStart;
    writer.join();

    // The same line as a tagged line of the script would reach the status
    // pane: one report of 1 MB.
    QElapsedTimer report;
    report.start();
    console.bench.panel()->log(QString(), QString(cLineBytes, '.'));
    const qint64 reportMs = report.elapsed();

    const bool intact = seen == cLineBytes && text == QString(cLineBytes, '.');
    tnBench::detail(QString("long line: %1 bytes at %2 bytes/s in %3 s, %4 s of CPU; the console text %5; "
                            "the same line as one status report: %6 ms")
                        .arg(cLineBytes)
                        .arg(tnBench::number(seen / wallS))
                        .arg(tnBench::number(wallS), tnBench::number(cpuS))
                        .arg(intact ? "whole" : "LOST OR CHANGED")
                        .arg(reportMs));
    tnBench::figure("long_line_cpu", 100.0 * cpuS / wallS, "%");
    return intact ? 0 : 1;
}
