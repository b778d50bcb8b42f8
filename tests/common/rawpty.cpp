/*
 * Opens a pty with openpty and makes the slave raw with cfmakeraw, so the panel's serial port sees
 * the bytes unchanged.
 */
#include "rawpty.h"
#include <pty.h>
#include <termios.h>

bool openRawPty(int& masterFd, int& slaveFd, QString& slavePath)
{
    char name[256] = {};
    if (openpty(&masterFd, &slaveFd, name, nullptr, nullptr) != 0) {
        masterFd = slaveFd = -1;
        return false;
    }
    termios tio;
    tcgetattr(slaveFd, &tio);
    cfmakeraw(&tio);
    tcsetattr(slaveFd, TCSANOW, &tio);
    slavePath = QString::fromLocal8Bit(name);
    return true;
}
