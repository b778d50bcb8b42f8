#include "tcservercancel.h"
#include <sys/socket.h>

bool tcServerCancel::watch(int socket)
{
    const std::lock_guard<std::mutex> locked(lock);
    watched = socket;
    if (stopped.load() && socket >= 0)
        ::shutdown(socket, SHUT_RDWR);
    return !stopped.load();
}

void tcServerCancel::unwatch()
{
    const std::lock_guard<std::mutex> locked(lock);
    watched = -1;
}

void tcServerCancel::stop()
{
    const std::lock_guard<std::mutex> locked(lock);
    stopped.store(true);
    if (watched >= 0)
        ::shutdown(watched, SHUT_RDWR);
}
