#pragma once
#include <QtGlobal>
#include <atomic>
#include <mutex>

// The forwarder's way to end its worker at once: it marks the worker
// stopped and shuts down the socket the worker is waiting on, so a call
// blocked on a silent or vanished server returns at once (such a server
// never answers a cancel request). Shut down, not closed: the socket stays
// the worker's connection's, never another's by reuse.
class tcServerCancel
{
public:
    // Worker side: the socket it is about to wait on. False when the
    // forwarder has ended already (the socket is shut down then too).
    bool watch(qintptr socket);
    // Worker side: before its connection closes the socket.
    void unwatch();
    bool isStopped() const { return stopped.load(); }

    // Forwarder side.
    void stop();

private:
    static constexpr qintptr cNone = -1;

    std::mutex lock;
    qintptr watched = cNone;
    std::atomic_bool stopped{false};
};
