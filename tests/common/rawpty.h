#pragma once
#include <QString>

// Opens a pseudo-terminal in raw mode (no echo, no line editing: bytes pass
// unchanged), as a board's console is. False, with both descriptors -1, when
// none can be had.
bool openRawPty(int& masterFd, int& slaveFd, QString& slavePath);
