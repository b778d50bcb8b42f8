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

void sendLine(tcTestFixtureControlWidget* controller, const QString& text)
{
    tcTestWriteLine line(controller, text);
    line.runTest();
}
} // namespace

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

    sendLine(controller, cChangeDirectory + directory);

    teTestResult promptResult;
    {
        std::unique_ptr<tcTestWait> wait(
            newPresetPromptWait(controller));
        promptResult = wait->runTest();
    }
    if (isFailure(promptResult))
        return promptResult;

    sendLine(controller, cRunFromHere + script);

    tcTestListen listener(controller, tag, listenTimeout);
    return listener.runTest();
}
