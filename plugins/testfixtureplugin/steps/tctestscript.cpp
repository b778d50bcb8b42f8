/*
 * Runs the script in four steps: change to its directory, wait for the shell prompt, start it from
 * there, then hand the console to a listener that serves the tagged-line protocol. The first
 * failed or cancelled step ends this step with its result.
 */
#include "tctestscript.h"
#include "stepfactories.h"
#include "tctestlisten.h"
#include "tctestwait.h"
#include "tctestwriteline.h"
#include <memory>

namespace {
const QChar cPathSeparator = QLatin1Char('/');
const QString cChangeDirectory = QStringLiteral("cd ");
const QString cRunFromHere = QStringLiteral("./");

teTestResult sendLine(tcTestFixtureControlWidget* controller, const QString& text)
{
    tcTestWriteLine line(controller, text);
    return line.runTest();
}
} // namespace

// The path splits at its last '/': "/opt/tests/run.sh" gives the directory "/opt/tests" and the
// script "run.sh".
tcTestScript::tcTestScript(tcTestFixtureControlWidget* ctrl, const QString& asScriptPath, int listenTimeoutMs,
                           const QString& asTagPattern)
    : tcTestSerial(ctrl, QString()),
      directory(asScriptPath.section(cPathSeparator, 0, -2)),
      script(asScriptPath.section(cPathSeparator, -1)),
      tag(asTagPattern),
      listenTimeout(listenTimeoutMs)
{
}

teTestResult tcTestScript::runTest()
{
    emit log(name, QString(), eNone);

    const teTestResult sent = sendLine(controller, cChangeDirectory + directory);
    // isFailure holds for eCancelled as well as eFail, so a cancel here also stops the sequence.
    if (isFailure(sent))
        return sent;

    teTestResult promptResult;
    {
        // The wait is owned here and deleted when this block ends, before the script starts.
        std::unique_ptr<tcTestWait> wait(
            newPresetPromptWait(controller));
        promptResult = wait->runTest();
    }
    if (isFailure(promptResult))
        return promptResult;

    // The path is relative to the directory just entered, so the script need not be on the shell's
    // search path.
    const teTestResult started = sendLine(controller, cRunFromHere + script);
    if (isFailure(started))
        return started;

    // The listener's result is the script's verdict, and it is returned as this step's result.
    tcTestListen listener(controller, tag, listenTimeout);
    return listener.runTest();
}
