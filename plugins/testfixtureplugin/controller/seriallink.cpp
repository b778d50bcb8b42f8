// The serial console link to the board: port list, reading, writing.
#include "tctestfixturecontrolwidget.h"
#include "ui_tctestfixturecontrolwidget.h"
#include "tnsystem.h"
#include <QDebug>
#include <QDeadlineTimer>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QTimer>

namespace {
const char cLineFeed = '\n';
// How long closing the port may wait for its last bytes to leave.
constexpr int cCloseFlushMs = 1000;
// A hung-up line fails every read; a passing fault fails one. Read errors
// in a row, with no byte in between, that count as a line gone away.
constexpr int cReadErrorsForLoss = 3;
const QString cConsoleLostText =
    "Lost the serial console: the board's side of %1 went away (cable or adapter unplugged). "
    "No more output from the board can arrive; the steps that wait for it will time out.";
const char* const cConsoleLostWarning = "Serial console lost, port closed:";
} // namespace

void tcTestFixtureControlWidget::scanSerialPorts()
{
    QStringList names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        names << info.portName();
    for (const QString& added : qAsConst(addedPorts)) {
        if (!names.contains(added, Qt::CaseSensitive))
            names << added;
    }

    QComboBox* box = ui->serialPortComboBox;
    for (const QString& name : qAsConst(names)) {
        if (box->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
            box->addItem(name);
    }
    for (int i = box->count() - 1; i >= 0; --i) {
        if (!names.contains(box->itemText(i), Qt::CaseSensitive))
            box->removeItem(i);
    }
}

void tcTestFixtureControlWidget::addSerialPort(const QString& arPort)
{
    // The name the port object reports is the one the settings keep, so a
    // port given again at the next start is recognised as the stored one.
    QSerialPort probe;
    probe.setPortName(arPort);
    const QString name = probe.portName();
    if (name.isEmpty())
        return;
    if (!addedPorts.contains(name, Qt::CaseSensitive))
        addedPorts << name;
    QComboBox* box = ui->serialPortComboBox;
    if (box->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
        box->addItem(name);
    box->setCurrentText(name);
    if (name == lastPort)
        lastPortFound = true;
}

bool tcTestFixtureControlWidget::openSerialPort()
{
    consoleLost = false;
    readErrorsInARow = 0;
    return serialPort->open(QIODevice::ReadWrite);
}

void tcTestFixtureControlWidget::watchSerialError(int error)
{
    // A line whose far end is gone stays readable for ever, each read
    // giving nothing: reading it on would spin the GUI thread.
    if (consoleLost || !serialPort->isOpen())
        return;
    if (error == QSerialPort::ReadError)
        ++readErrorsInARow;
    const bool gone = error == QSerialPort::ResourceError || readErrorsInARow >= cReadErrorsForLoss;
    if (!gone)
        return;
    consoleLost = true;
    // Not from inside the port's own notification.
    QTimer::singleShot(0, this, [this] { loseConsole(); });
}

void tcTestFixtureControlWidget::loseConsole()
{
    if (!serialPort->isOpen())
        return;
    qWarning() << cConsoleLostWarning << serialPort->portName() << serialPort->errorString();
    // Nothing written can reach the board any more; drop it unflushed.
    serialPort->close();
    log(QString(), cConsoleLostText.arg(serialPort->portName()));
}

void tcTestFixtureControlWidget::closeSerialPort()
{
    // Writes are asynchronous and close() drops what is still buffered: the
    // last answer or command of a run must reach the board first.
    if (serialPort->isOpen() && serialPort->bytesToWrite() > 0) {
        QDeadlineTimer deadline(cCloseFlushMs);
        serialPort->flush();
        while (serialPort->bytesToWrite() > 0 && !deadline.hasExpired()) {
            if (!serialPort->waitForBytesWritten(int(deadline.remainingTime())))
                break;
        }
    }
    serialPort->close();
}

bool tcTestFixtureControlWidget::isSerialPortOpen() const
{
    return serialPort->isOpen();
}

QString tcTestFixtureControlWidget::serialPortName() const
{
    return serialPort->portName();
}

void tcTestFixtureControlWidget::updateSerialPort(const QString& arNewPort)
{
    serialPort->setPortName(arNewPort);
}

void tcTestFixtureControlWidget::serialRead()
{
    QByteArray chunk = serialPort->readAll();
    if (!chunk.isEmpty())
        readErrorsInARow = 0;
    // A NUL byte carries nothing on a console, but the conversion to text
    // ends at the first one: the rest of the chunk would vanish from the
    // pane, the console log and the steps' matching.
    chunk.replace(QByteArray(1, '\0'), QByteArray());
    if (chunk.isEmpty())
        return;
    emit receivedSerialData(chunk);

    // Lines are cut out of the buffer before any is emitted, so a receiver
    // that runs the event loop cannot see the buffer half-consumed. Only the
    // new bytes are searched: a long unterminated line costs nothing extra.
    int from = serialLineBuffer.size();
    serialLineBuffer.append(chunk);
    QList<QByteArray> lines;
    int start = 0;
    int end;
    while ((end = serialLineBuffer.indexOf(cLineFeed, qMax(from, start))) >= 0) {
        lines << serialLineBuffer.mid(start, end + 1 - start);
        start = end + 1;
    }
    serialLineBuffer.remove(0, start);
    for (const QByteArray& line : qAsConst(lines))
        emit receivedSerialLine(line);

    const QString text = consoleDecoder.decode(chunk);
    appendLive(liveConsoleLog, consoleWriter->append(text, consoleFormat));
}

void tcTestFixtureControlWidget::serialWriteLine(const QString& asCmd)
{
    QByteArray bytes = asCmd.toUtf8();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    bytes.append(cLineFeed);
    if (serialPort->isOpen())
        serialPort->write(bytes);
}

void tcTestFixtureControlWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (lastPortFound || lastPortCheckQueued)
        return;
    lastPortCheckQueued = true;
    // A modal box opened inside the host's show() runs a nested event loop
    // while the host is still showing its widgets; look again once that is
    // done, when a port given to the panel meanwhile may be the stored one.
    QTimer::singleShot(0, this, &tcTestFixtureControlWidget::warnIfLastPortMissing);
}

void tcTestFixtureControlWidget::warnIfLastPortMissing()
{
    if (lastPortFound)
        return;
    lastPortFound = true;
    tnSystem::warning("Can't find last used serial port: " + lastPort + ".\nFalling back on port: "
                      + ui->serialPortComboBox->currentText()
                      + ".\nCheck the Connection tab to update the serial port.");
}
