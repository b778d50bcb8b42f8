#include "tctestserial.h"
#include "controller/tctestfixturecontrolwidget.h"
#include "errorcodes.h"

const QChar tcTestSerial::cInterruptChar = QChar(0x03);

tcTestSerial::tcTestSerial(tcTestFixtureControlWidget* ctrl, const QString& asPattern)
    : tcTestStep(ctrl), tokenExpression(new QRegularExpression(asPattern))
{
    connect(this, &tcTestSerial::serialWriteLine, controller, &tcTestFixtureControlWidget::serialWriteLine);
}

tcTestSerial::~tcTestSerial()
{
    delete tokenExpression;
}

void tcTestSerial::parseForToken(const QByteArray& arData)
{
    if (matchAcrossReads) {
        if (matchWindow.append(arData, *tokenExpression)) {
            received << matchWindow.text();
            matched = true;
            // Reads after the match are matched on their own again.
            matchWindow.reset();
        }
        return;
    }
    // QString's constructor: UTF-8, ending at the first NUL byte.
    const QString text(arData);
    if (tokenExpression->match(text).hasMatch()) {
        received << text;
        matched = true;
    }
}

QString tcTestSerial::consoleFault(teRestart restart) const
{
    // A line gone says nothing of the board: the loss comes first.
    const tcSerialConsole& console = controller->serialConsole();
    if (console.isLost())
        return errorText(eConsoleLost).arg(console.portName());
    if (restart == eRestartEnds && console.boardRestarted())
        return errorText(eBoardRestarted);
    return QString();
}

teTestResult tcTestSerial::failOnConsole(const QString& fault)
{
    emit testError(fault, true);
    emit logResult(eFail);
    return eFail;
}
