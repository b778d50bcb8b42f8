/*
 * Runs one host command as a test step. It logs the command, hands it with no arguments to the
 * plugin manager's command runner, and maps the outcome to pass, fail or cancelled. It emits the
 * error and result signals itself.
 */
#include "tctestcmd.h"
#include "controller/tctestfixturecontrolwidget.h"
#include "controller/tcviewercloseguard.h"
#include "tccmdrunner.h"
#include "tcpluginmanager.h"
#include "errorcodes.h"

namespace {
const char* const cExecuting = "Executing command: '%1'";
} // namespace

tcTestCmd::tcTestCmd(tcTestFixtureControlWidget* ctrl, const QString& asCommand) : tcTestStep(ctrl), command(asCommand)
{
}

teTestResult tcTestCmd::runTest()
{
    emit log(name, QString(cExecuting).arg(command), eNone);
    tcCmdRunner* runner = tcPluginManager::getInstance()->getCmdRunner();
    // Without a command runner the step cannot run at all, so it fails at once with its own error
    // code.
    if (!runner) {
        emit testError(errorText(eNoCommandHandler), fatalOnError);
        emit logResult(eFail);
        return eFail;
    }
    if (!runner->ProcessCommand(command, QStringList())) {
        // The host fails its commands as the viewer goes: no camera fault.
        if (tcViewerCloseGuard::viewerGoing(controller)) {
            emit logResult(eCancelled);
            return eCancelled;
        }
        // The failure text quotes the command that was refused.
        emit testError(errorText(eCommandFailed).arg(command), fatalOnError);
        emit logResult(eFail);
        return eFail;
    }
    emit logResult(ePass);
    return ePass;
}
