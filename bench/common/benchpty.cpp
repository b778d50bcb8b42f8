/*
 * Runs the board side of a pseudo-terminal. write() feeds bytes in from any thread under a lock,
 * while a drain thread started in the constructor reads and counts whatever the fixture sends. The
 * destructor stops that thread before closing the descriptors.
 */
#include "benchpty.h"
#include "common/rawpty.h"
#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace {
// How often the drain thread looks at its stop flag.
constexpr int cDrainPollMs = 50;
} // namespace

BenchPty::BenchPty()
{
    if (!openRawPty(masterFd, slaveFd, path))
        return;
    drainer = std::thread([this] { drain(); });
}

BenchPty::~BenchPty()
{
    stop = true;
    if (drainer.joinable())
        drainer.join();
    // Closed only after the join, so the drain thread never reads a closed descriptor.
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
        // The poll timeout lets the loop see stop within 50 ms even when nothing arrives.
        if (::poll(&fd, 1, cDrainPollMs) <= 0 || !(fd.revents & POLLIN))
            continue;
        const ssize_t n = ::read(masterFd, buffer, sizeof buffer);
        if (n > 0)
            drainedBytes += n;
    }
}
