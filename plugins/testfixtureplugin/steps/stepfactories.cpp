/*
 * Builds the console steps shared by several callers. Each function hands a description, a pattern
 * and a read mode to tcTestWait, or the login name to tcTestWriteLine, and returns a new step. The
 * caller owns that step. Only the preset prompt wait fixes its own time-out and interrupt
 * interval.
 */
#include "stepfactories.h"
#include "tctestwait.h"
#include "tctestwriteline.h"

namespace {
const QString cBootDescription = QStringLiteral("Linux to boot");
const QString cPromptPattern = QStringLiteral("root@.*#");
const QString cPromptDescription = QStringLiteral("the command prompt");
const QString cHaltDescription = QStringLiteral("the system to shut down");
const QString cRootLogin = QStringLiteral("root");
// These two values are the last argument to tcTestWait. False matches the pattern in raw chunks,
// and true matches it in complete lines.
constexpr bool cChunkMode = false;
constexpr bool cLineMode = true;
} // namespace

tcTestWait* newWaitForLogin(tcTestFixtureControlWidget* controller, int timeoutMs, bool periodicBreak,
                            int breakIntervalMs)
{
    auto* wait = new tcTestWait(controller, timeoutMs, cBootDescription, tcTestWait::cLoginPattern, periodicBreak,
                                breakIntervalMs, cChunkMode);
    // Only the login wait is set fatal on error here. The prompt and halt waits keep whatever
    // tcTestWait sets.
    wait->setFatalOnError(true);
    return wait;
}

tcTestWait* newWaitForPrompt(tcTestFixtureControlWidget* controller, int timeoutMs, bool periodicBreak,
                             int breakIntervalMs)
{
    return new tcTestWait(controller, timeoutMs, cPromptDescription, cPromptPattern, periodicBreak, breakIntervalMs,
                          cChunkMode);
}

tcTestWait* newPresetPromptWait(tcTestFixtureControlWidget* controller)
{
    // The periodic interrupt is always on here: 5000 ms in all, with an interrupt every 1000 ms.
    return newWaitForPrompt(controller, cPromptWaitTimeoutMs, true, cPromptWaitBreakMs);
}

tcTestWait* newWaitForHalt(tcTestFixtureControlWidget* controller, int timeoutMs, bool periodicBreak,
                           int breakIntervalMs)
{
    return new tcTestWait(controller, timeoutMs, cHaltDescription, tcTestWait::cHaltPattern, periodicBreak,
                          breakIntervalMs, cLineMode);
}

tcTestWriteLine* newLoginAsRoot(tcTestFixtureControlWidget* controller)
{
    // Sends the name "root" with no password step of its own.
    return new tcTestWriteLine(controller, cRootLogin);
}
