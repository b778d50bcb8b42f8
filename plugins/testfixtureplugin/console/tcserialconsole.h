#pragma once
#include "tcconsoledecoder.h"
#include "tclinekeeper.h"
#include "tcrestartwatch.h"
#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

// The board's serial console: the port, its reading, its writing and its
// errors. What comes in is handed on three ways, in this order for each
// read: the bytes as read, each whole line (for the steps that match line
// by line), and the text decoded as one UTF-8 stream (for the pane and the
// console log). When the board's side of the line goes away, lost() says
// so at once and the port is closed right after, from the event loop; the
// loss holds until the port is opened again.
// It also follows the board from what it says, to tell when it restarted
// after it had come up (tcRestartWatch). The panel only listens.
class tcSerialConsole : public QObject
{
    Q_OBJECT
public:
    explicit tcSerialConsole(QObject* parent = nullptr);

    // A line handed on has at most this many bytes before its line feed:
    // a longer line is handed on from the last place the line tag begins,
    // or from its start when the tag is not in it.
    static constexpr int cMaxLineBytes = 64 * 1024;

    void setPortName(const QString& name);
    QString portName() const;
    // Opens the port for reading and writing; a new open starts with the
    // line in good order.
    bool open();
    // Lets the last bytes written leave (for a second at most), then closes.
    void close();
    bool isOpen() const;
    // The board's side went away since the port was last opened.
    bool isLost() const { return lostConsole; }
    // Since the port was last opened, the board came up and then started
    // again; the lines that showed it.
    bool boardRestarted() const { return restartWatch.restarted(); }
    QStringList restartLines() const { return restartWatch.lines(); }
    // The boot wait passed: a board switched off and on again before it
    // (one that had shown its shell in an earlier run) is up anew.
    void boardBooted() { restartWatch.bootOver(); }
    // The text in UTF-8, cut at a NUL, and a line feed; nothing while closed.
    void writeLine(const QString& text);
    // The tag of the lines a step reads anywhere in a line (the test
    // script's), so that a long line keeps what follows its last tag; a
    // line carrying it is the running system's, no part of a restart.
    void setLineTag(const QRegularExpression& tag)
    {
        lineKeeper.setTag(tag);
        restartWatch.setScriptTag(tag);
    }
    void clearLineTag()
    {
        lineKeeper.clearTag();
        restartWatch.clearScriptTag();
    }
    // Forgets an unfinished line and a character cut at the end of the last
    // read: a new run's first line must not join the last run's rest.
    void clearBuffers();
    // Reads what the port holds now and hands it on.
    void readAvailable();

signals:
    void dataReceived(const QByteArray& data);
    void lineReceived(const QByteArray& line);
    void textReceived(const QString& text);
    // The port was closed because the board's side went away.
    void lost(const QString& portName);

private:
    void watchError(QSerialPort::SerialPortError error);
    void closeLostPort();
    QList<QByteArray> takeLines(const QByteArray& chunk);

    QSerialPort* port;
    tcConsoleDecoder decoder;
    tcLineKeeper lineKeeper{cMaxLineBytes};
    tcRestartWatch restartWatch;
    // Read errors since the port last delivered a byte.
    int readErrorsInARow = 0;
    bool lostConsole = false;
};
