#pragma once

class tcTestFixtureControlWidget;
class tcTestWait;
class tcTestWriteLine;

// Builders of the console steps that the production sequence, the run
// engine's shut-down, the script launch and the protocol's abort routine
// share. Each returns a new object that the caller owns.

// Waits for "login:" ("Linux to boot") in raw chunks; its errors are fatal.
tcTestWait* newWaitForLogin(tcTestFixtureControlWidget* controller, int timeoutMs, bool periodicBreak,
                            int breakIntervalMs);
// Waits for the shell prompt "root@.*#" ("the command prompt") in raw chunks.
tcTestWait* newWaitForPrompt(tcTestFixtureControlWidget* controller, int timeoutMs, bool periodicBreak,
                             int breakIntervalMs);
// Waits for "System halted" ("the system to shut down") in complete lines.
tcTestWait* newWaitForHalt(tcTestFixtureControlWidget* controller, int timeoutMs, bool periodicBreak,
                           int breakIntervalMs);
// The shell-prompt wait of the production sequence, the script launch and
// the protocol's abort routine: up to 5 s, an interrupt every second.
constexpr int cPromptWaitTimeoutMs = 5000;
constexpr int cPromptWaitBreakMs = 1000;
tcTestWait* newPresetPromptWait(tcTestFixtureControlWidget* controller);
// Sends the login name "root".
tcTestWriteLine* newLoginAsRoot(tcTestFixtureControlWidget* controller);
