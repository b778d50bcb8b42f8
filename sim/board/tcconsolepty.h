#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

class QSocketNotifier;

// The board's end of its serial console: the master side of a pseudo-
// terminal. It notices when the fixture opens and closes the other end
// (the slave), which is how the simulated board gets and loses power.
class tcConsolePty : public QObject
{
    Q_OBJECT
public:
    explicit tcConsolePty(QObject* parent = nullptr);
    ~tcConsolePty() override;

    bool open(QString* error);
    QString slavePath() const { return path; }
    // A symbolic link to the slave, removed again when the console closes.
    bool makeLink(const QString& linkPath, QString* error);

    bool isPluggedIn() const { return plugged; }
    // Sends bytes to the fixture; what the pty cannot take now goes later.
    void write(const QByteArray& bytes);
    // Closes the master for good, as a board whose console disappears.
    void vanish();

signals:
    void pluggedIn();
    void unplugged();
    void received(const QByteArray& bytes);

private:
    void checkPlug();
    void readMaster();
    void flushPending();
    void setPlugged(bool now);

    int masterFd = -1;
    QString path;
    QString link;
    bool plugged = false;
    QByteArray pending;
    QSocketNotifier* readNotifier = nullptr;
    QSocketNotifier* writeNotifier = nullptr;
    QTimer plugTimer;
};
