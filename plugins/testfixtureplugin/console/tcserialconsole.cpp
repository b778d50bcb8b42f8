#include "tcserialconsole.h"
#include <QDeadlineTimer>
#include <QDebug>
#include <QTimer>

namespace {
const char cLineFeed = '\n';
constexpr qint32 cBaudRate = 115200;
// How long closing the port may wait for its last bytes to leave.
constexpr int cCloseFlushMs = 1000;
// A hung-up line fails every read; a passing fault fails one. Read errors
// in a row, with no byte in between, that count as a line gone away.
constexpr int cReadErrorsForLoss = 3;
const char* const cConsoleLostWarning = "Serial console lost, port closed:";
} // namespace

tcSerialConsole::tcSerialConsole(QObject* parent) : QObject(parent), port(new QSerialPort(this))
{
    port->setBaudRate(cBaudRate, QSerialPort::AllDirections);
    connect(port, &QSerialPort::readyRead, this, &tcSerialConsole::readAvailable);
    connect(port, &QSerialPort::errorOccurred, this, &tcSerialConsole::watchError);
}

void tcSerialConsole::setPortName(const QString& name)
{
    port->setPortName(name);
}

QString tcSerialConsole::portName() const
{
    return port->portName();
}

bool tcSerialConsole::open()
{
    // A lost line whose closing is still to come is closed now.
    closeLostPort();
    lostConsole = false;
    readErrorsInARow = 0;
    restartWatch.reset();
    return port->open(QIODevice::ReadWrite);
}

void tcSerialConsole::close()
{
    // Writes are asynchronous and close() drops what is still buffered: the
    // last answer or command of a run must reach the board first.
    if (port->isOpen() && port->bytesToWrite() > 0) {
        QDeadlineTimer deadline(cCloseFlushMs);
        port->flush();
        while (port->bytesToWrite() > 0 && !deadline.hasExpired()) {
            if (!port->waitForBytesWritten(int(deadline.remainingTime())))
                break;
        }
    }
    port->close();
}

bool tcSerialConsole::isOpen() const
{
    return port->isOpen();
}

void tcSerialConsole::writeLine(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    bytes.append(cLineFeed);
    if (port->isOpen())
        port->write(bytes);
}

void tcSerialConsole::clearBuffers()
{
    lineKeeper.clear();
    decoder.reset();
}

void tcSerialConsole::readAvailable()
{
    QByteArray chunk = port->readAll();
    if (!chunk.isEmpty())
        readErrorsInARow = 0;
    // A NUL byte carries nothing on a console, but the conversion to text
    // ends at the first one: the rest of the chunk would vanish from the
    // pane, the console log and the steps' matching.
    chunk.replace(QByteArray(1, '\0'), QByteArray());
    if (chunk.isEmpty())
        return;
    const QList<QByteArray> lines = takeLines(chunk);
    // Judged before anyone hears of the read, so a step that matches this
    // read already knows whether the board restarted in it.
    for (const QByteArray& line : lines)
        restartWatch.feedLine(line);
    restartWatch.feedUnfinished(lineKeeper.kept());
    emit dataReceived(chunk);
    for (const QByteArray& line : lines)
        emit lineReceived(line);
    emit textReceived(decoder.decode(chunk));
}

QList<QByteArray> tcSerialConsole::takeLines(const QByteArray& chunk)
{
    // Lines are cut out of the chunk before any is handed on, so a receiver
    // that runs the event loop cannot see the buffer half-consumed. Only the
    // new bytes are searched: a long unterminated line costs nothing extra.
    QList<QByteArray> lines;
    int start = 0;
    int end;
    while ((end = chunk.indexOf(cLineFeed, start)) >= 0) {
        // A line longer than the bound keeps what follows its last tag:
        // every byte still reaches the pane and the console log.
        lineKeeper.append(chunk.constData() + start, end - start);
        lines << lineKeeper.take() + cLineFeed;
        start = end + 1;
    }
    lineKeeper.append(chunk.constData() + start, chunk.size() - start);
    return lines;
}

void tcSerialConsole::watchError(QSerialPort::SerialPortError error)
{
    // A line whose far end is gone stays readable for ever, each read
    // giving nothing: reading it on would spin the thread.
    if (lostConsole || !port->isOpen())
        return;
    if (error == QSerialPort::ReadError)
        ++readErrorsInARow;
    const bool gone = error == QSerialPort::ResourceError || readErrorsInARow >= cReadErrorsForLoss;
    if (!gone)
        return;
    lostConsole = true;
    qWarning() << cConsoleLostWarning << port->portName() << port->errorString();
    // Said at once, before a step could go on as if the line were there.
    emit lost(port->portName());
    // The closing not from inside the port's own notification.
    QTimer::singleShot(0, this, [this] { closeLostPort(); });
}

void tcSerialConsole::closeLostPort()
{
    // Nothing written can reach the board any more; drop it unflushed.
    if (lostConsole && port->isOpen())
        port->close();
}
