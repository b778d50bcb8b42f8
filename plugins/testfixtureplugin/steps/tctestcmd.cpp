#include "tctestcmd.h"
#include "tccmdrunner.h"
#include "tcpluginmanager.h"

namespace {
const char* const cExecuting = "Executing command: '%1'";
const char* const cNoRunner = "ERR0-5 Error getting command handler";
const char* const cCommandFailed = "ERR0-6 Error executing command: ";
} // namespace

tcTestCmd::tcTestCmd(tcTestFixtureControlWidget* ctrl, const QString& asCommand) : tcTestStep(ctrl), command(asCommand)
{
}

teTestResult tcTestCmd::runTest()
{
    emit log(name, QString(cExecuting).arg(command), eNone);
    tcCmdRunner* runner = tcPluginManager::getInstance()->getCmdRunner();
    if (!runner) {
        emit testError(cNoRunner, fatalOnError);
        emit logResult(eFail);
        return eFail;
    }
    if (!runner->ProcessCommand(command, QStringList())) {
        emit testError(cCommandFailed + command, fatalOnError);
        emit logResult(eFail);
        return eFail;
    }
    emit logResult(ePass);
    return ePass;
}
