#include "tctestlisten.h"
#include "controller/tctestfixturecontrolwidget.h"
#include "errorcodes.h"
#include "measure/tcmeasurement.h"
#include "stepfactories.h"
#include "tctestprompt.h"
#include "tctestquestion.h"
#include "tctestwait.h"
#include <QDebug>
#include <QMessageBox>
#include <QTimer>
#include <memory>

const QString tcTestListen::cTestScriptTitle = QStringLiteral("Test Script");

namespace {
const QChar cFieldSeparator = QLatin1Char(':');
const QString cRespondTag = QStringLiteral("RESPOND");
const QString cNotifyTag = QStringLiteral("NOTIFY");
const QString cPartialFailTag = QStringLiteral("PARTIALFAIL");
const QString cFinishTag = QStringLiteral("FINISH");
const QString cSuccessVerdict = QStringLiteral("SUCCESS");
const QString cFailVerdict = QStringLiteral("FAIL");
const QString cAnswerYes = QStringLiteral("Yes");
const QString cAnswerNo = QStringLiteral("No");

const char* const cMissingQuestion = "ARM test script missing a question.";
const char* const cMissingPrompt = "ARM test script missing a prompt.";
const char* const cMissingPartialReason = "ARM test script missing a partial fail reason.";
const char* const cMissingSummary = "ARM test script missing a summary result.";
const char* const cMissingFailReason = "ARM test script missing a failure reason.";

const QString cListeningText = QStringLiteral("Listening for tag '%1' with %2 second timeout");
const QString cTimeoutDebug = QStringLiteral("Timeout listening for tag '%1'");
// What the protocol waits for, in its time-out error.
const QString cListenedFor = QStringLiteral("device");


enum { cTagField = 1, cPayloadField = 2, cReasonField = 3 };

// A payload that spans several fields contained ":" itself: join it again.
QString payload(const QStringList& fields, int first)
{
    return fields.mid(first).join(cFieldSeparator).trimmed();
}

// A verdict word as the error quotes it: in its visible form, and with the
// characters that take no room (a byte-order mark, a zero-width space)
// shown too, or "FAIL" could be quoted as the word that was not read.
QString quotedVerdict(const QString& word)
{
    QString quoted;
    for (const QChar c : visibleText(word))
        quoted += c.category() == QChar::Other_Format ? visibleChar(c) : QString(c);
    return quoted;
}

QString withoutLineEnd(const QString& line)
{
    int end = line.size();
    while (end > 0 && (line.at(end - 1) == QLatin1Char('\n') || line.at(end - 1) == QLatin1Char('\r')))
        --end;
    return line.left(end);
}
} // namespace

tcTestListen::tcTestListen(tcTestFixtureControlWidget* ctrl, const QString& asTagPattern, int timeoutMs)
    : tcTestSerial(ctrl, asTagPattern), timeout(timeoutMs), timer(new QTimer)
{
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this] {
        timedOut = true;
        qDebug().noquote() << cTimeoutDebug.arg(tokenExpression->pattern());
    });
}

tcTestListen::~tcTestListen()
{
    delete timer;
}

teTestResult tcTestListen::runTest()
{
    emit log(name, cListeningText.arg(tokenExpression->pattern(), QString::number(timeout / 1000.0, 'g', 6)), eNone);
    connect(controller, &tcTestFixtureControlWidget::receivedSerialLine, this, &tcTestListen::parseForToken);
    // A tagged line after any amount of text on one line is still read.
    controller->serialConsole().setLineTag(*tokenExpression);
    keepListening = true;
    failed = false;

    do {
        // Each batch has the whole time-out. A time-out that fired in the
        // same pass as the last batch's match must not cut this one short.
        timedOut = false;
        // A negative time-out would never start the timer.
        timer->start(qMax(0, timeout));
        while (!timedOut) {
            if (matched)
                break;
            const QString fault = consoleFault();
            if (!fault.isEmpty()) {
                timer->stop();
                return endOnConsoleFault(fault);
            }
            waitSlice();
            if (stopRequested()) {
                timer->stop();
                return endOnCancel();
            }
        }
        timer->stop();
        if (!matched)
            return endOnTimeout();

        while (!received.isEmpty()) {
            if (stopRequested())
                return endOnCancel();
            // No question for a script that is gone.
            const QString fault = consoleFault();
            if (!fault.isEmpty())
                return endOnConsoleFault(fault);
            handleLine(received.takeFirst());
        }
        matched = false;
    } while (keepListening);

    const teTestResult result = failed ? eFail : ePass;
    stopListening();
    failed = false;
    return result;
}

teTestResult tcTestListen::endOnTimeout()
{
    emit testError(errorText(eTimeoutError).arg(cListenedFor, tokenExpression->pattern()), fatalOnError);
    emit logResult(eFail);
    abortScript();
    failed = false;
    return eFail;
}

teTestResult tcTestListen::endOnCancel()
{
    emit logResult(eCancelled);
    abortScript();
    failed = false;
    return eCancelled;
}

teTestResult tcTestListen::endOnConsoleFault(const QString& fault)
{
    // Nothing to interrupt: the script went with the line or the restart.
    stopListening();
    failed = false;
    return failOnConsole(fault);
}

void tcTestListen::abortScript()
{
    emit serialWriteLine(QString(cInterruptChar));
    {
        std::unique_ptr<tcTestWait> wait(
            newPresetPromptWait(controller));
        wait->setIgnoreCancel(true);
        wait->runTest();
    }
    stopListening();
}

void tcTestListen::stopListening()
{
    disconnect(controller, &tcTestFixtureControlWidget::receivedSerialLine, this, &tcTestListen::parseForToken);
    controller->serialConsole().clearLineTag();
    timer->stop();
    matched = false;
    received.clear();
    keepListening = false;
    timedOut = false;
}

bool tcTestListen::handleLine(const QString& line)
{
    // Field 0 precedes the first ":", field 1 is the tag, the payload follows.
    // The line end is not part of the last field, so a tag that ends the
    // line ("TESTFIXTURE:FINISH") is still recognised. The line is split,
    // trimmed and compared as the board sent it; only what is shown or
    // recorded takes the visible form, so a control character can neither
    // hide a verdict nor draw a line of its own.
    const QString raw = withoutLineEnd(line);
    const QStringList fields = raw.split(cFieldSeparator, Qt::KeepEmptyParts, Qt::CaseSensitive);
    const QString tag = fields.size() > cTagField ? fields.at(cTagField) : QString();
    const bool hasPayload = fields.size() > cPayloadField;
    bool finalReport = false;

    if (tag == cRespondTag) {
        if (!hasPayload) {
            qWarning() << cMissingQuestion;
        } else {
            const teTestResult answer = askOperator(visibleText(payload(fields, cPayloadField)));
            emit serialWriteLine(answer == ePass ? cAnswerYes : cAnswerNo);
        }
    } else if (tag == cNotifyTag) {
        if (!hasPayload) {
            qWarning() << cMissingPrompt;
        } else {
            notifyOperator(visibleText(payload(fields, cPayloadField)));
            emit serialWriteLine(QString());
        }
    } else if (tag == cPartialFailTag) {
        if (!hasPayload)
            qWarning() << cMissingPartialReason;
        else
            reportFailure(cPartialFailTag, visibleText(payload(fields, cPayloadField)), false);
        failed = true;
    } else if (tag == cFinishTag) {
        finalReport = true;
        keepListening = false;
        if (!hasPayload)
            qWarning() << cMissingSummary;
        const QString verdict = hasPayload ? fields.at(cPayloadField).trimmed() : QString();
        if (verdict == cSuccessVerdict) {
            emit logResult(ePass);
        } else if (verdict == cFailVerdict) {
            failed = true;
            if (fields.size() <= cReasonField)
                qWarning() << cMissingFailReason;
            else
                reportFailure(cFailVerdict, visibleText(payload(fields, cReasonField)), true);
        } else {
            // A verdict cut off or misspelt is no pass: the board is failed,
            // with the word as it came.
            failed = true;
            const QString error = errorText(eUnreadableVerdict).arg(quotedVerdict(verdict));
            emit testError(error, false);
            emit log(QString(), error, eFail);
        }
    } else if (tag == tcMeasurement::cTag) {
        reportMeasurement(raw);
    } else {
        // No tag field, or a tag of the script's own: its output.
        emit log(QString(), visibleText(raw.trimmed()), eNone);
    }
    return finalReport;
}

void tcTestListen::reportFailure(const QString& word, const QString& reason, bool fatal)
{
    emit testError(reason, fatal);
    emit log(QString(), word + cFieldSeparator + reason, eFail);
}

void tcTestListen::reportMeasurement(const QString& line)
{
    const tcRunMeasures::tsReading reading = controller->runMeasures().read(line);
    if (reading.kind == tcMeasurement::eMeasurement)
        controller->recordMeasurement(reading.record);
    // A reading outside its limits, or one that cannot be read, fails the
    // board; the script goes on.
    if (!reading.failure.isEmpty()) {
        failed = true;
        emit testError(reading.failure, false);
    }
    // A measurement without limits was held to nothing: no verdict line.
    const teTestResult result = !reading.failure.isEmpty()                          ? eFail
                                : reading.outcome == tnMeasureJudge::eWithinLimits ? ePass
                                                                                    : eNone;
    emit log(QString(), reading.line, result);
}

teTestResult tcTestListen::askOperator(const QString& question)
{
    tcTestQuestion dialog(controller, cTestScriptTitle, question, QMessageBox::Yes, QString());
    return dialog.runTest();
}

void tcTestListen::notifyOperator(const QString& notice)
{
    tcTestPrompt dialog(controller, cTestScriptTitle, notice);
    dialog.runTest();
}
