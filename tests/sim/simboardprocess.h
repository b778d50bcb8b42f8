#pragma once
#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QSerialPort>
#include <QStringList>

// The real fixture-board-sim executable and the fixture's end of its
// console, a real QSerialPort on the pseudo-terminal it prints.
class SimBoardProcess : public QObject
{
    Q_OBJECT
public:
    explicit SimBoardProcess(QObject* parent = nullptr);
    ~SimBoardProcess() override;

    static QString executable();
    // Starts the simulator; returns false when it printed no terminal path.
    bool start(const QStringList& args);
    QString path() const { return ptyPath; }
    QProcess& process() { return sim; }

    bool openPort();
    void closePort();
    void send(const QByteArray& line);  // "\n" is appended, as the fixture does
    void type(const QByteArray& bytes);  // as they are, as keys are typed
    QByteArray console() const { return seen; }
    void clearConsole() { seen.clear(); }
    // Waits until the console shows `text` (counting from the last clear).
    bool waitFor(const QByteArray& text, int timeoutMs = 10000);
    // Waits until `text` shows up `count` times.
    bool waitForCount(const QByteArray& text, int count, int timeoutMs = 10000);

private:
    QProcess sim;
    QSerialPort port;
    QString ptyPath;
    QByteArray seen;
};
