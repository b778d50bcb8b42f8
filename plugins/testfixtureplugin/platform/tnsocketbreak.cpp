/*
 * Shuts down both directions of a socket, refusing negative handles without a system call.
 */
#include "tnsocketbreak.h"

#if defined(Q_OS_WIN)
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

bool tnSocketBreak::shutDown(qintptr socket)
{
    if (socket < 0)
        return false;
#if defined(Q_OS_WIN)
    return ::shutdown(SOCKET(socket), SD_BOTH) == 0;
#else
    return ::shutdown(int(socket), SHUT_RDWR) == 0;
#endif
}
