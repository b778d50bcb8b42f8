// The run engine: the Run/Cancel button, a run from preparation to summary,
// cancellation and the shutdown of a booted board.
#include "tctestfixturecontrolwidget.h"
#include "ui_tctestfixturecontrolwidget.h"
#include "poweroff.h"
#include "errorcodes.h"
#include "dialogs/tccancelreasondialog.h"
#include "steps/stepfactories.h"
#include "steps/tctestprompt.h"
#include "steps/tctestwait.h"
#include "steps/tctestwriteline.h"
#include "tnsystem.h"
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QThread>
#include <memory>

namespace {
const QString cRunText = "Run Tests";
const QString cCancelText = "Cancel";
const QString cCancellingText = "Cancelling...";
const QString cStoppingText = "Stopping...";
const QString cConfirmTitle = "Cancel";
const QString cConfirmText = "Are you sure you want to cancel the test?";
const QString cCancellingLog = "\nCancelling tests...\n";
const QString cFolderError = "Cannot create log folder: ";
const QString cConnectedText = "Connected to ";
const QString cNotConnectedText = "Not connected";
const QString cConnectError = "\nError connecting to ";
const QString cRunHeader = "Beginning %1 test (%2)\n\nSerial number: %3\nPart number: %4%5\n\n"
                           "Daughter card serial number: %6\nDaughter card part number: %7\n\n"
                           "Main board serial number: %8\nMain board part number: %9\n";
const QString cSummaryHead = "| Test Set Summary: ";
const QString cFailedWord = "Failed\n";
const QString cSucceededWord = "Succeeded\n";
const QString cFailuresHead = "\n\nFailures Detected:\n";
const QString cFailureIndent = "    ";
const QString cRedBar = "::chunk {background-color: red}";
constexpr int cFullProgress = 100;
const QString cShutdownHeader = "Shut down due to failure or cancellation";
const QString cUnresponsiveText = "Board unresponsive. Flip the main power switch to the off position.";
constexpr int cShutdownPromptTimeoutMs = 10000;

// The run is stopping already; the board still has to be brought down.
tcTestWait* ignoringStop(tcTestWait* wait)
{
    wait->setIgnoreCancel(true);
    return wait;
}
} // namespace

void tcTestFixtureControlWidget::runCancelTests()
{
    if (runState.stopping)
        return;
    if (runState.running) {
        if (confirmCancel())
            cancelRun();
        return;
    }
    if (validateSessionData())
        runTests();
}

void tcTestFixtureControlWidget::requestCancelTests()
{
    if (runState.running && !runState.stopping)
        cancelRun();
}

void tcTestFixtureControlWidget::testError(const QString& arError, bool fatal)
{
    recordFailure(arError);
    // Outside a run there is nothing to stop; raising the flag then would
    // leave the button disabled and every later click ignored.
    if (fatal && runState.running && !runState.stopping)
        raiseStop();
}

bool tcTestFixtureControlWidget::confirmCancel()
{
    const int answer = QMessageBox::question(this, cConfirmTitle, cConfirmText,
                                             QMessageBox::Yes | QMessageBox::No);
    appendStatus(cConfirmText + " [" + buttonLabel(answer) + "]\n", Qt::black);
    return answer == QMessageBox::Yes;
}

void tcTestFixtureControlWidget::cancelRun()
{
    appendStatus(cCancellingLog, Qt::black);
    ui->runCancelButton->setText(cCancellingText);
    {
        tcCancelReasonDialog dialog(this, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                                              | Qt::CustomizeWindowHint);
        dialog.exec();
        recordFailure(dialog.reason);
    }
    raiseStop();
}

void tcTestFixtureControlWidget::recordFailure(const QString& text)
{
    // A failure may carry the board's or the operator's text: it goes into
    // the status log's list, the summary record and the results database.
    failures << visibleText(text.trimmed());
}

void tcTestFixtureControlWidget::raiseStop()
{
    runState.stopping = true;
    emit cancellingTests();
    ui->runCancelButton->setEnabled(false);
    ui->runCancelButton->setText(cStoppingText);
}

void tcTestFixtureControlWidget::runTests()
{
    // One run at a time, even when called again from inside a step's wait.
    if (runState.running)
        return;
    if (!prepareRun())
        return;

    bool failed = false;
    if (openSerialPort()) {
        ui->serialPortStatusLabel->setText(cConnectedText + serialPortName());
        runState.cameraBooted = boardCatalogue.value(partNumberKey(ui->partNumLineEdit->text())).initialBooted;
        runStepLoop(failed);
        showProgress(cFullProgress);
        closeSerialPort();
        ui->serialPortStatusLabel->setText(cNotConnectedText);
    } else {
        failConnection(failed);
    }
    writeSummary(failed);
}

bool tcTestFixtureControlWidget::prepareRun()
{
    runState.running = true;
    runState.startTime = distinctStartTime();
    runState.lastStartTime = runState.startTime;
    setControlsEnabled(false);

    const QString folder = logDirectory();
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        tnSystem::critical(cFolderError + folder);
        setControlsEnabled(true);
        runState.running = false;
        return false;
    }

    ui->runCancelButton->setText(cCancelText);
    clearPanes();
    // Bytes of an unfinished line from the last run must not join the
    // first line of this one.
    console->clearBuffers();
    failures.clear();
    ui->testProgressBar->setValue(0);
    ui->testProgressBar->setStyleSheet(QString());
    runRecord = panelRecord();
    openLiveLogs();
    appendRunHeader();
    countInsertions();
    // The record carries the counts as they are after this run's insertion.
    runRecord.session.daughterCardInsertions = ui->daughterCardInsertionsSpinBox->value();
    runRecord.session.mainBoardInsertions = ui->mainBoardInsertionsSpinBox->value();
    return true;
}

QDateTime tcTestFixtureControlWidget::distinctStartTime() const
{
    // File names carry the start to the second: a run started within the
    // second of the last one would overwrite that run's log files. Only a
    // run that ended at once (a port that would not open) gets here; the
    // wait is under a second and takes no input, so nothing can slip in
    // between the runs.
    QDateTime now = QDateTime::currentDateTime();
    while (runState.lastStartTime.isValid() && now.toSecsSinceEpoch() == runState.lastStartTime.toSecsSinceEpoch()) {
        QThread::msleep(tcTestStep::cSliceMs);
        now = QDateTime::currentDateTime();
    }
    return now;
}

void tcTestFixtureControlWidget::appendRunHeader()
{
    // One pass over all placeholders, so a % in an entered text stays as typed.
    const QString header = cRunHeader.arg(boardTestName(), QDateTime::currentDateTime().toString(Qt::TextDate),
                                          QString::number(ui->serialNumSpinBox->value()),
                                          visibleText(ui->partNumLineEdit->text()),
                                          visibleText(ui->revLineEdit->text()),
                                          QString::number(ui->daughterCardSnSpinBox->value()),
                                          visibleText(ui->daughterCardPnLineEdit->text()),
                                          QString::number(ui->mainBoardSnSpinBox->value()),
                                          visibleText(ui->mainBoardPnLineEdit->text()));
    appendStatus(header, Qt::black);
}

void tcTestFixtureControlWidget::failConnection(bool& failed)
{
    appendStatus(cConnectError + serialPortName() + "\n", Qt::black);
    failures << errorText(eOpenPortError);
    failed = true;
}

void tcTestFixtureControlWidget::runStepLoop(bool& failed)
{
    const QVector<tcTestStep*>* list = testSequences.value(boardTestName());
    // A run that tests nothing must not pass.
    if (!list || list->isEmpty()) {
        failed = true;
        return;
    }
    const QVector<tcTestStep*> steps = *list;
    const int count = steps.size();
    int done = 0;
    QString section;
    for (tcTestStep* step : steps) {
        // A named step opens a section of the status log; the rest join it.
        if (!step->stepName().isEmpty())
            section = step->stepName();
        if (isFailure(runRecordedStep(step, section)))
            failed = true;
        if (runState.stopping) {
            if (runState.cameraBooted)
                runShutdownSequence();
            failed = true;
            return;
        }
        ++done;
        showProgress(cFullProgress * done / count);
    }
}

void tcTestFixtureControlWidget::showProgress(int value)
{
    // The bar repaints itself at once when its value changes, and with it
    // everything else waiting to be painted in the window (the status pane
    // after the step's last lines): a second paint of the pane per step.
    // With updates off the new value joins the next regular paint instead.
    ui->testProgressBar->setUpdatesEnabled(false);
    ui->testProgressBar->setValue(value);
    ui->testProgressBar->setUpdatesEnabled(true);
}

void tcTestFixtureControlWidget::runShutdownSequence()
{
    log(cShutdownHeader);
    QString message = cUnresponsiveText;
    tcTestWait* promptWait = newWaitForPrompt(this, cShutdownPromptTimeoutMs, true, cPromptWaitBreakMs);
    if (runShutdownStep(ignoringStop(promptWait)) == ePass) {
        runShutdownStep(new tcTestWriteLine(this, tnPowerOff::cCommand));
        const teTestResult halt = runShutdownStep(
            ignoringStop(newWaitForHalt(this, tnPowerOff::cHaltTimeoutMs, false, tnPowerOff::cHaltBreakMs)));
        message = tnPowerOff::promptText(halt == ePass);
    }
    runShutdownStep(new tcTestPrompt(this, tnPowerOff::cPromptTitle, message));
}

teTestResult tcTestFixtureControlWidget::runShutdownStep(tcTestStep* step)
{
    // These steps exist only for the occasion.
    const std::unique_ptr<tcTestStep> owned(step);
    return runRecordedStep(owned.get(), cShutdownHeader);
}

teTestResult tcTestFixtureControlWidget::runRecordedStep(tcTestStep* step, const QString& section)
{
    QElapsedTimer clock;
    clock.start();
    const teTestResult result = step->runTest();
    tcStepRecord stepRecord;
    stepRecord.section = section;
    stepRecord.position = runRecord.steps.size() + 1;
    stepRecord.result = int(result);
    stepRecord.durationMs = clock.elapsed();
    runRecord.steps << stepRecord;
    return result;
}

void tcTestFixtureControlWidget::writeSummary(bool failed)
{
    const QColor colour = failed ? QColor(Qt::red) : QColor(Qt::darkGreen);
    appendStatus("\n" + boxRule() + "\n" + cSummaryHead + (failed ? cFailedWord : cSucceededWord) + boxRule(), colour);
    if (!failures.isEmpty()) {
        QString list = cFailuresHead;
        for (const QString& failure : qAsConst(failures))
            list += cFailureIndent + failure + "\n";
        appendStatus(list, Qt::red);
        ui->testProgressBar->setStyleSheet(cRedBar);
    }

    runRecord.failures = failures;
    runRecord.endTime = QDateTime::currentDateTime();
    writeLogFiles();
    writeSummaryRecord(!failed);
    storeRunResults();
    runState.lastRunPassed = !failed;
    ++runState.runsEnded;

    setControlsEnabled(true);
    ui->serialNumSpinBox->setValue(0);
    ui->runCancelButton->setText(cRunText);
    runState.running = false;
    runState.stopping = false;
    ui->runCancelButton->setEnabled(true);
}

void tcTestFixtureControlWidget::setCamera(tcCameraInterface* pCamera)
{
    const QVector<tcTestStep*>* list = testSequences.value(boardTestName());
    if (!list)
        return;
    for (tcTestStep* step : *list) {
        if (camera)
            disconnect(camera, &tcCameraInterface::NewFrame, step, &tcTestStep::NewFrame);
    }
    camera = pCamera;
    if (!camera)
        return;
    for (tcTestStep* step : *list)
        connect(camera, &tcCameraInterface::NewFrame, step, &tcTestStep::NewFrame);
}
