/*
 * Two threads write into the bench pseudo-terminal from the board's side. DelayedAnswer sleeps for
 * a posted delay, notes the time and then writes one answer. ConsoleFlood keeps writing boot-log
 * lines at a set byte rate. Each starts its worker in the constructor, and its destructor sets
 * quit and joins, so no write can happen after the object is gone. A post made before the worker
 * has taken the previous job replaces that job.
 */
#include "boardthreads.h"
#include "benchpty.h"
#include "bootlog.h"

namespace {
// The flood writes every this often, what the rate asks for since its start.
constexpr auto cFloodPeriod = std::chrono::milliseconds(2);
constexpr int cFloodTextBytes = 256 * 1024;
} // namespace

// worker is declared last, so the lock, flags and pending buffer all exist before run starts.
DelayedAnswer::DelayedAnswer(BenchPty& board) : pty(board), worker([this] { run(); }) {}

DelayedAnswer::~DelayedAnswer()
{
    {
        const std::lock_guard<std::mutex> guard(lock);
        quit = true;
    }
    wake.notify_one();
    worker.join();
}

void DelayedAnswer::post(const QByteArray& bytes, int delayUs)
{
    {
        const std::lock_guard<std::mutex> guard(lock);
        pending = bytes;
        pendingDelayUs = delayUs;
        hasJob = true;
    }
    wake.notify_one();
}

tnBench::tClock::time_point DelayedAnswer::writtenAt() const
{
    // written holds raw clock ticks in an atomic, so it can be read without the mutex; it reads as
    // the clock's epoch until the first write.
    return tnBench::tClock::time_point(tnBench::tClock::duration(written.load()));
}

void DelayedAnswer::run()
{
    for (;;) {
        QByteArray bytes;
        int delayUs = 0;
        {
            std::unique_lock<std::mutex> guard(lock);
            wake.wait(guard, [this] { return hasJob || quit; });
            if (quit)
                return;
            bytes = pending;
            delayUs = pendingDelayUs;
            hasJob = false;
        }
        // The sleep happens outside the lock, so post is never blocked by a pending delay.
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
        written = tnBench::tClock::now().time_since_epoch().count();
        pty.write(bytes);
    }
}

ConsoleFlood::ConsoleFlood(BenchPty& board, double bytesPerSecond)
    : pty(board), rate(bytesPerSecond), worker([this] { run(); })
{
}

ConsoleFlood::~ConsoleFlood()
{
    quit = true;
    worker.join();
}

void ConsoleFlood::run()
{
    const QByteArray text = tnBench::bootLogText(cFloodTextBytes);
    const auto start = tnBench::tClock::now();
    int offset = 0;
    while (!quit) {
        std::this_thread::sleep_for(cFloodPeriod);
        // This is the byte count the rate owes since start. For example, at 1,152,000 B/s after 10
        // ms that is 11,520 bytes, minus what was already sent.
        const long long due = (long long)(rate * tnBench::msSince(start) / 1000.0) - sentBytes;
        if (due <= 0)
            continue;
        // Whole lines only, so an answer written in between starts a line.
        int end = text.indexOf('\n', int(qMin<long long>(offset + due, text.size() - 1)));
        if (end < 0)
            end = text.size() - 1;
        const QByteArray block = text.mid(offset, end + 1 - offset);
        pty.write(block);
        sentBytes += block.size();
        // After the last line the text starts again from its beginning.
        offset = end + 1 >= text.size() ? 0 : end + 1;
    }
}
