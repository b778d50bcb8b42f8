#include "tctestserial.h"
#include "controller/tctestfixturecontrolwidget.h"
#include "errorcodes.h"
#include "testfixtureconstants.h"

const QChar tcTestSerial::cInterruptChar = QChar(0x03);

namespace {
const QString cRestartQuoteHead = QStringLiteral("The console lines that showed the restart:");
const QString cQuoteIndent = QStringLiteral("\n    ");
} // namespace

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
    // The step that names the restart first quotes what showed it, so the
    // call can be checked; the steps after it only fail.
    const QString restarted = errorText(eBoardRestarted);
    const bool quote = fault == restarted && !controller->failureList().contains(restarted);
    emit testError(fault, true);
    emit logResult(eFail);
    if (quote) {
        QString text = cRestartQuoteHead;
        for (const QString& line : controller->serialConsole().restartLines())
            text += cQuoteIndent + visibleText(line);
        emit log(QString(), text, eNone);
    }
    return eFail;
}
