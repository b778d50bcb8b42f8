#pragma once
#include <QByteArray>
#include <QString>
#include <atomic>
#include <mutex>
#include <thread>

// The board's side of a real pseudo-terminal, played from threads of its
// own: the board is an independent producer, so what it writes reaches the
// panel's QSerialPort as it would from a real UART, not in step with the GUI
// thread's event loop. Whatever the fixture sends is read and dropped by a
// drain thread, so the fixture's writes never block.
class BenchPty
{
public:
    BenchPty();
    ~BenchPty();

    bool isOpen() const { return masterFd >= 0; }
    QString slavePath() const { return path; }

    // Writes all bytes, blocking while the terminal is full. Safe from any
    // thread; one call's bytes are never interleaved with another's.
    void write(const QByteArray& bytes);
    // Bytes the fixture has sent so far.
    long long drained() const { return drainedBytes.load(); }

private:
    void drain();

    int masterFd = -1;
    int slaveFd = -1;
    QString path;
    std::mutex writeLock;
    std::atomic<bool> stop{false};
    std::atomic<long long> drainedBytes{0};
    std::thread drainer;
};
