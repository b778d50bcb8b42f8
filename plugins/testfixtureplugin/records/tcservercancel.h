#pragma once
#include <atomic>
#include <mutex>

// The forwarder's way to end its worker at once: it marks the worker
// stopped and shuts down the socket the worker is waiting on, so a call
// blocked on a silent or vanished server returns at once. Shut down, not
// closed: the descriptor stays the worker's, never another's by reuse.
class tcServerCancel
{
public:
    // Worker side: the socket it is about to wait on. False when the
    // forwarder has ended already (the socket is shut down then too).
    bool watch(int socket);
    // Worker side: before its connection closes the socket.
    void unwatch();
    bool isStopped() const { return stopped.load(); }

    // Forwarder side.
    void stop();

private:
    std::mutex lock;
    int watched = -1;
    std::atomic_bool stopped{false};
};
