#pragma once
#include <QByteArray>

namespace tnBench {
// Typical boot-log text of the board's console, exactly `size` bytes of
// whole lines ended by a line feed. It never holds a shell prompt or the
// halt message, so no console wait matches it.
QByteArray bootLogText(int size);
}
