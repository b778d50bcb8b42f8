#pragma once
#include <QtGlobal>

// Breaks off every call that waits on a connected socket, on any thread:
// its reads see the end, its writes fail. The socket stays open, its
// descriptor its owner's to close, so it can never become another's while
// that owner still uses it.
namespace tnSocketBreak {
bool shutDown(qintptr socket);
} // namespace tnSocketBreak
