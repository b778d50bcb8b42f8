#pragma once
#include "benchreport.h"
#include <QByteArray>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class BenchPty;

// The board writes one answer after a delay, from its own thread, and
// notes the moment just before the bytes go into the terminal.
class DelayedAnswer
{
public:
    explicit DelayedAnswer(BenchPty& pty);
    ~DelayedAnswer();

    void post(const QByteArray& bytes, int delayUs);
    // When the last posted answer was written.
    tnBench::tClock::time_point writtenAt() const;

private:
    void run();

    BenchPty& pty;
    std::mutex lock;
    std::condition_variable wake;
    QByteArray pending;
    int pendingDelayUs = 0;
    bool hasJob = false;
    bool quit = false;
    std::atomic<tnBench::tClock::rep> written{0};
    std::thread worker;
};

// Boot-log text at a steady rate, from its own thread, in whole lines.
class ConsoleFlood
{
public:
    ConsoleFlood(BenchPty& pty, double bytesPerSecond);
    ~ConsoleFlood();

    long long sent() const { return sentBytes.load(); }

private:
    void run();

    BenchPty& pty;
    double rate;
    std::atomic<bool> quit{false};
    std::atomic<long long> sentBytes{0};
    std::thread worker;
};
