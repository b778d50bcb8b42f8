#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

// The board's side of a real pseudo-terminal. The panel opens slavePath()
// with its QSerialPort; the test writes what the board says and reads what
// the fixture sent.
class PtyBoard : public QObject
{
    Q_OBJECT
public:
    explicit PtyBoard(QObject* parent = nullptr);
    ~PtyBoard() override;

    bool isOpen() const { return masterFd >= 0; }
    QString slavePath() const { return path; }

    void write(const QByteArray& bytes);
    // Everything the fixture has sent so far (drained from the master).
    QByteArray received();
    void clearReceived();
    // Waits, running the event loop, until `bytes` was received.
    bool waitForReceived(const QByteArray& bytes, int timeoutMs = 5000);

    // Closes the master side, as a board whose cable is pulled.
    void close();

signals:
    void dataReceived(const QByteArray& bytes);

private:
    void readMaster();

    int masterFd = -1;
    int slaveFd = -1;
    QString path;
    QByteArray inbox;
    QSocketNotifier* notifier = nullptr;
};
