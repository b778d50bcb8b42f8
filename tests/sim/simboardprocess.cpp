/*
 * Wraps one fixture-board-sim process and a QSerialPort on the pseudo-terminal path the simulator
 * prints as its first line. start launches the process and reads that path, and openPort attaches
 * the port to it. Every byte the port delivers is appended to a console buffer, and waitFor and
 * waitForCount poll that buffer while QTest keeps the event loop running. The destructor closes
 * the port before it stops the simulator.
 */
#include "simboardprocess.h"
#include <QTest>

namespace {
constexpr int cStartMs = 10000;
constexpr int cBaud = 115200;
} // namespace

SimBoardProcess::SimBoardProcess(QObject* parent) : QObject(parent)
{
    // readyRead only fires while the event loop runs, and the qWaitFor waits provide that.
    connect(&port, &QSerialPort::readyRead, this, [this] { seen += port.readAll(); });
}

SimBoardProcess::~SimBoardProcess()
{
    closePort();
    if (sim.state() != QProcess::NotRunning) {
        sim.terminate();
        if (!sim.waitForFinished(cStartMs))
            sim.kill();
    }
}

QString SimBoardProcess::executable()
{
    return qEnvironmentVariable("FIXTURE_BIN_DIR") + "/fixture-board-sim";
}

bool SimBoardProcess::start(const QStringList& args)
{
    sim.setProcessChannelMode(QProcess::SeparateChannels);
    sim.start(executable(), args);
    if (!sim.waitForStarted(cStartMs))
        return false;
    // The wait also ends if the simulator exits without printing anything; the path check below
    // then makes start fail.
    if (!QTest::qWaitFor([this] { return sim.canReadLine() || sim.state() == QProcess::NotRunning; }, cStartMs))
        return false;
    ptyPath = QString::fromLocal8Bit(sim.readLine()).trimmed();
    // Only an absolute path counts, so an empty line or an error message makes start return false.
    return ptyPath.startsWith('/');
}

bool SimBoardProcess::openPort()
{
    port.setPortName(ptyPath);
    port.setBaudRate(cBaud);
    return port.open(QIODevice::ReadWrite);
}

void SimBoardProcess::closePort()
{
    if (port.isOpen())
        port.close();
}

void SimBoardProcess::send(const QByteArray& line)
{
    type(line + '\n');
}

void SimBoardProcess::type(const QByteArray& bytes)
{
    port.write(bytes);
}

bool SimBoardProcess::waitFor(const QByteArray& text, int timeoutMs)
{
    return QTest::qWaitFor([&] { return seen.contains(text); }, timeoutMs);
}

bool SimBoardProcess::waitForCount(const QByteArray& text, int count, int timeoutMs)
{
    // QByteArray::count counts the non-overlapping occurrences since the last clearConsole.
    return QTest::qWaitFor([&] { return seen.count(text) >= count; }, timeoutMs);
}
