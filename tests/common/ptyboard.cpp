/*
 * Gives a test the board's end of a raw pseudo-terminal. The constructor sets the master
 * non-blocking, and a socket notifier runs readMaster, which drains every pending chunk into inbox
 * and emits it. received() drains again first, so polling in waitForReceived sees bytes the
 * notifier has not delivered yet; close() ends reads and writes.
 */
#include "ptyboard.h"
#include "rawpty.h"
#include <QSocketNotifier>
#include <QTest>
#include <fcntl.h>
#include <unistd.h>

PtyBoard::PtyBoard(QObject* parent) : QObject(parent)
{
    if (!openRawPty(masterFd, slaveFd, path))
        return;
    fcntl(masterFd, F_SETFL, fcntl(masterFd, F_GETFL) | O_NONBLOCK);
    notifier = new QSocketNotifier(masterFd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &PtyBoard::readMaster);
}

PtyBoard::~PtyBoard()
{
    close();
}

void PtyBoard::close()
{
    delete notifier;
    notifier = nullptr;
    if (masterFd >= 0)
        ::close(masterFd);
    if (slaveFd >= 0)
        ::close(slaveFd);
    masterFd = slaveFd = -1;
}

void PtyBoard::write(const QByteArray& bytes)
{
    qint64 done = 0;
    while (masterFd >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(masterFd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0)
            done += n;
        else
            QTest::qWait(1);
    }
}

void PtyBoard::readMaster()
{
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(masterFd, buf, sizeof buf);
        if (n <= 0)
            break;
        inbox.append(buf, int(n));
        emit dataReceived(QByteArray(buf, int(n)));
    }
}

QByteArray PtyBoard::received()
{
    if (masterFd >= 0)
        readMaster();
    return inbox;
}

void PtyBoard::clearReceived()
{
    received();
    inbox.clear();
}

bool PtyBoard::waitForReceived(const QByteArray& bytes, int timeoutMs)
{
    return QTest::qWaitFor([&] { return received().contains(bytes); }, timeoutMs);
}
