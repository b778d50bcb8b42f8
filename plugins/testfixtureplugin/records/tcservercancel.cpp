/*
 * Shares one mutex between the forwarder and the worker, so a stop and a watch of the worker's
 * socket never pass each other unseen.
 */
#include "tcservercancel.h"
#include "tnsocketbreak.h"

bool tcServerCancel::watch(qintptr socket)
{
    const std::lock_guard<std::mutex> locked(lock);
    watched = socket;
    // A stop that came before the watch shuts the new socket at once.
    if (stopped.load() && socket != cNone)
        tnSocketBreak::shutDown(socket);
    return !stopped.load();
}

void tcServerCancel::unwatch()
{
    const std::lock_guard<std::mutex> locked(lock);
    watched = cNone;
}

void tcServerCancel::stop()
{
    const std::lock_guard<std::mutex> locked(lock);
    stopped.store(true);
    if (watched != cNone)
        tnSocketBreak::shutDown(watched);
}
