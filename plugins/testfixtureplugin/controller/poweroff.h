#pragma once
#include <QString>

// Bringing the board down: the end of the production sequence and the run
// engine's own shutdown after a stop share these.
namespace tnPowerOff {
const QString cCommand = "poweroff";
const QString cPromptTitle = "Power Off";
const QString cHaltedText = "Board halted. Flip the main power switch to the off position.";
// The halt was not seen: the operator must not take the board for halted.
const QString cHaltTimedOutText = "Power off timed out. Flip the main power switch to the off position.";
// The console went away: nothing more can be done or learnt through it, and
// its cable and adapter are to be checked before the next run.
const QString cConsoleLostText = "Lost the serial console. Flip the main power switch to the off position, "
                                 "then check the serial cable and the USB serial adapter.";
// What the operator is told last, from whether the halt wait saw the halt.
inline QString promptText(bool halted) { return halted ? cHaltedText : cHaltTimedOutText; }
constexpr int cHaltTimeoutMs = 60000;
// The halt wait sends no interrupts; this interval is passed as given.
constexpr int cHaltBreakMs = 100000;
} // namespace tnPowerOff
