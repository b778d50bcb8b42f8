/*
 * Plays the board's end of a serial console on the master side of a pseudo-terminal. open()
 * creates the pty, closes the slave and starts a timer whose checkPlug() polls the master for a
 * hang-up; setPlugged() turns changes into pluggedIn() or unplugged() and enables reading only
 * while the fixture holds the slave open. Input leaves as received() chunks from readMaster();
 * output collects in pending, and flushPending() writes what the non-blocking master takes, arming
 * the write notifier for the rest. vanish() undoes all of it, and the destructor calls it.
 */
#include "tcconsolepty.h"
#include <QFile>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {
// How often the board looks whether the fixture holds the console open.
constexpr int cPlugPollMs = 20;
// Size of one read(); longer input arrives as several received() signals.
constexpr int cReadChunk = 4096;
} // namespace

tcConsolePty::tcConsolePty(QObject* parent) : QObject(parent)
{
    plugTimer.setInterval(cPlugPollMs);
    connect(&plugTimer, &QTimer::timeout, this, &tcConsolePty::checkPlug);
}

tcConsolePty::~tcConsolePty()
{
    vanish();
}

bool tcConsolePty::open(QString* error)
{
    int slaveFd = -1;
    char name[256] = {};
    if (openpty(&masterFd, &slaveFd, name, nullptr, nullptr) != 0) {
        *error = QString("openpty failed: %1").arg(std::strerror(errno));
        // Reset so that checkPlug(), write() and vanish() treat the console as never opened.
        masterFd = -1;
        return false;
    }
    // Raw: the bytes pass unchanged both ways; the board adds its own line
    // endings. The slave is closed again at once so that the board can tell
    // when the fixture opens it.
    termios tio;
    tcgetattr(slaveFd, &tio);
    cfmakeraw(&tio);
    tcsetattr(slaveFd, TCSANOW, &tio);
    ::close(slaveFd);
    // Non-blocking, so the read and write loops stop at EAGAIN instead of stalling the event loop.
    fcntl(masterFd, F_SETFL, fcntl(masterFd, F_GETFL) | O_NONBLOCK);
    path = QString::fromLocal8Bit(name);

    readNotifier = new QSocketNotifier(masterFd, QSocketNotifier::Read, this);
    readNotifier->setEnabled(false);
    connect(readNotifier, &QSocketNotifier::activated, this, &tcConsolePty::readMaster);
    writeNotifier = new QSocketNotifier(masterFd, QSocketNotifier::Write, this);
    writeNotifier->setEnabled(false);
    connect(writeNotifier, &QSocketNotifier::activated, this, &tcConsolePty::flushPending);
    plugTimer.start();
    return true;
}

bool tcConsolePty::makeLink(const QString& linkPath, QString* error)
{
    // QFile::link does not overwrite, so an old file at linkPath goes first.
    QFile::remove(linkPath);
    if (!QFile::link(path, linkPath)) {
        *error = QString("cannot make the link %1").arg(linkPath);
        return false;
    }
    link = linkPath;
    return true;
}

void tcConsolePty::checkPlug()
{
    if (masterFd < 0)
        return;
    // A zero timeout makes this a snapshot: POLLHUP, with no one holding the slave, means
    // unplugged; any other result counts as plugged.
    pollfd p{masterFd, POLLIN, 0};
    ::poll(&p, 1, 0);
    setPlugged((p.revents & POLLHUP) == 0);
}

void tcConsolePty::setPlugged(bool now)
{
    // Only changes act, so the timer may call this every 20 ms without repeating signals.
    if (now == plugged)
        return;
    plugged = now;
    readNotifier->setEnabled(now);
    if (!now) {
        // Whatever was on its way is lost with the cable.
        pending.clear();
        writeNotifier->setEnabled(false);
        emit unplugged();
    } else {
        emit pluggedIn();
    }
}

void tcConsolePty::readMaster()
{
    char buf[cReadChunk];
    for (;;) {
        const ssize_t n = ::read(masterFd, buf, sizeof buf);
        if (n > 0) {
            emit received(QByteArray(buf, int(n)));
            continue;
        }
        // EIO means the slave was closed; EAGAIN or end of data just ends this round.
        if (n < 0 && errno == EIO)
            setPlugged(false);
        break;
    }
}

void tcConsolePty::write(const QByteArray& bytes)
{
    if (!plugged || masterFd < 0)
        return;
    pending.append(bytes);
    flushPending();
}

void tcConsolePty::flushPending()
{
    while (!pending.isEmpty() && masterFd >= 0) {
        // Partial writes are normal: if 4000 of 10000 bytes go, 6000 stay for the next pass or the
        // write notifier.
        const ssize_t n = ::write(masterFd, pending.constData(), size_t(pending.size()));
        if (n <= 0)
            break;
        pending.remove(0, int(n));
    }
    if (writeNotifier)
        writeNotifier->setEnabled(!pending.isEmpty());
}

void tcConsolePty::vanish()
{
    plugTimer.stop();
    delete readNotifier;
    delete writeNotifier;
    readNotifier = writeNotifier = nullptr;
    if (masterFd >= 0)
        ::close(masterFd);
    masterFd = -1;
    plugged = false;
    if (!link.isEmpty())
        QFile::remove(link);
    link.clear();
}
