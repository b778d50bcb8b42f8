#include "benchpty.h"
#include <cerrno>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {
// How often the drain thread looks at its stop flag.
constexpr int cDrainPollMs = 50;
} // namespace

BenchPty::BenchPty()
{
    char name[256] = {};
    if (openpty(&masterFd, &slaveFd, name, nullptr, nullptr) != 0) {
        masterFd = slaveFd = -1;
        return;
    }
    // Raw: no echo, no line editing, every byte passes unchanged.
    termios tio;
    tcgetattr(slaveFd, &tio);
    cfmakeraw(&tio);
    tcsetattr(slaveFd, TCSANOW, &tio);
    path = QString::fromLocal8Bit(name);
    drainer = std::thread([this] { drain(); });
}

BenchPty::~BenchPty()
{
    stop = true;
    if (drainer.joinable())
        drainer.join();
    if (masterFd >= 0)
        ::close(masterFd);
    if (slaveFd >= 0)
        ::close(slaveFd);
}

void BenchPty::write(const QByteArray& bytes)
{
    const std::lock_guard<std::mutex> guard(writeLock);
    qint64 done = 0;
    while (masterFd >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(masterFd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n < 0 && errno != EINTR && errno != EAGAIN)
            return;
    }
}

void BenchPty::drain()
{
    char buffer[4096];
    while (!stop) {
        pollfd fd{masterFd, POLLIN, 0};
        if (::poll(&fd, 1, cDrainPollMs) <= 0 || !(fd.revents & POLLIN))
            continue;
        const ssize_t n = ::read(masterFd, buffer, sizeof buffer);
        if (n > 0)
            drainedBytes += n;
    }
}
