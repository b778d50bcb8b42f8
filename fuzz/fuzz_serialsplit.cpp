// Console bytes, in chunks the input chooses, through a real pseudo-terminal
// into the panel's serial port and its chunk-to-line splitting. Every chunk
// is passed on whole and in order; every line ends with its one line feed;
// together the lines are exactly the bytes sent, nothing lost, nothing added,
// except NUL bytes, which the console drops because they carry nothing.
#include "common/ptyboard.h"
#include "controller/tctestfixturecontrolwidget.h"
#include "fuzzsupport.h"
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTextEdit>
#include <fuzzer/FuzzedDataProvider.h>
#include <cstddef>
#include <cstdint>

namespace {
constexpr size_t cMaxChunk = 1024;
// A chunk that has not arrived by then is a hang of ours, not the machine's.
constexpr int cDeliveryLimitMs = 10000;
constexpr int cInputsPerPanel = 2000;

PtyBoard* board = nullptr;
// A plain pointer, kept until the process ends: a panel destroyed by a
// static destructor would outlive the host's settings store.
tcTestFixtureControlWidget* panel = nullptr;
QByteArray sentData;     // chunks not yet seen by receivedSerialData
QByteArray pendingLine;  // bytes sent but not yet ended by a line feed
int inputs = 0;

void onData(const QByteArray& chunk)
{
    if (!sentData.startsWith(chunk))
        fuzz::fail("a chunk that was not sent, or out of order");
    sentData.remove(0, chunk.size());
}

void onLine(const QByteArray& line)
{
    if (!line.endsWith('\n') || line.count('\n') != 1)
        fuzz::fail("a line without its one line feed at the end");
    if (!pendingLine.startsWith(line))
        fuzz::fail("a line that differs from the bytes sent");
    pendingLine.remove(0, line.size());
}

void freshPanel()
{
    delete panel;
    panel = fuzz::newPanel().release();
    QComboBox* ports = panel->findChild<QComboBox*>("serialPortComboBox");
    ports->addItem(board->slavePath());
    ports->setCurrentText(board->slavePath());
    if (!panel->openSerialPort())
        fuzz::fail("the pseudo-terminal did not open");
    QObject::connect(panel, &tcTestFixtureControlWidget::receivedSerialData, panel, onData);
    QObject::connect(panel, &tcTestFixtureControlWidget::receivedSerialLine, panel, onLine);
}

void send(const QByteArray& chunk)
{
    QByteArray expected = chunk;
    expected.replace(QByteArray(1, '\0'), QByteArray());
    sentData += expected;
    pendingLine += expected;
    board->write(chunk);
    const QDeadlineTimer deadline(cDeliveryLimitMs);
    while (!sentData.isEmpty()) {
        if (deadline.hasExpired())
            fuzz::fail("sent bytes never reached the panel");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialise();
    board = new PtyBoard;
    if (!board->isOpen())
        fuzz::fail("no pseudo-terminal");
    freshPanel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (++inputs % cInputsPerPanel == 0)
        freshPanel();
    FuzzedDataProvider input(data, size);
    while (input.remaining_bytes() > 0) {
        const size_t length = input.ConsumeIntegralInRange<size_t>(1, cMaxChunk);
        const std::string chunk = input.ConsumeBytesAsString(length);
        if (!chunk.empty())
            send(QByteArray(chunk.data(), int(chunk.size())));
    }
    // End the input's last line, so that the next input starts clean and the
    // unfinished line is checked too.
    send(QByteArray(1, '\n'));
    if (!pendingLine.isEmpty())
        fuzz::fail("bytes of a finished line were kept back");
    panel->findChild<QTextEdit*>("consoleText")->clear();
    board->clearReceived();
    return 0;
}
