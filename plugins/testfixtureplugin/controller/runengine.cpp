// The run engine: the Run/Cancel button, a run from preparation to summary,
// and cancellation (the board's shutdown is in shutdown.cpp).
#include "tctestfixturecontrolwidget.h"
#include "ui_tctestfixturecontrolwidget.h"
#include "errorcodes.h"
#include "dialogs/tccancelreasondialog.h"
#include "dialogs/tcoperatorbox.h"
#include "tcoperatorpanel.h"
#include "tcviewercloseguard.h"
#include "tnsystem.h"
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>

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
const QString cSummaryHead = "| Test Set Summary: ";
const QString cFailedWord = "Failed\n";
const QString cSucceededWord = "Succeeded\n";
const QString cFailuresHead = "\n\nFailures Detected:\n";
const QString cFailureIndent = "    ";
const QString cRedBar = "::chunk {background-color: red}";
constexpr int cFullProgress = 100;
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
    tcOperatorBox box(this, this);
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(cConfirmTitle);
    box.setText(cConfirmText);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    const int answer = tcViewerCloseGuard::ask(this, box);
    // Nobody answered: the viewer is going, and its guard ends the run.
    if (answer == tcViewerCloseGuard::cNoAnswer)
        return false;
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
        // Whatever it returns, its reason is the record's; none when nobody
        // was left to give one.
        if (tcViewerCloseGuard::ask(this, dialog) != tcViewerCloseGuard::cNoAnswer)
            recordFailure(dialog.reason);
        verdict->runCancelled(dialog.reason);
    }
    raiseStop();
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
    // Nothing of a run is made before someone is signed in, where required.
    if (!operatorPanel->allowsRun())
        return;
    const tcOperatorPanel::tcRunHold operatorHold(*operatorPanel);
    const QVector<tcTestStep*>* steps = testSequences.value(boardTestName());
    verdict->runStarted(steps ? steps->size() : 0);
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
    setControlsEnabled(false);
    // A run mode or limits file that cannot be used: stopped before the
    // operator is asked anything.
    if (!readRunSetup()) {
        abandonStart();
        return false;
    }
    // Another work order's board, or one at its retest limit: stopped here,
    // before anything of the run is made.
    if (!passStartGuards()) {
        abandonStart();
        return false;
    }

    const QString folder = logDirectory();
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        tnSystem::critical(cFolderError + folder);
        abandonStart();
        return false;
    }

    ui->runCancelButton->setText(cCancelText);
    clearPanes();
    // Bytes of an unfinished line from the last run must not join the
    // first line of this one.
    console->clearBuffers();
    ui->testProgressBar->setValue(0);
    ui->testProgressBar->setStyleSheet(QString());
    announceRun();
    // A board that another station took to its limit, counts that it holds,
    // or a stop while they are awaited: the start ends with nothing written.
    bool mainBoardCounted = false;
    if (!takeInsertion(mainBoardCounted)) {
        abandonStart();
        return false;
    }
    beginRunRecord();
    if (retestOverridden)
        recorder->setRetestOverride(true);
    warnCountedSoon(mainBoardCounted);
    // Stopped while a box was up: the run ends here, on record.
    if (runState.stopping) {
        writeSummary(true);
        return false;
    }
    return true;
}

void tcTestFixtureControlWidget::abandonStart()
{
    recorder->abandon();
    verdict->runAbandoned();
    setControlsEnabled(true);
    ui->runCancelButton->setText(cRunText);
    ui->runCancelButton->setEnabled(true);
    runState.running = false;
    runState.stopping = false;
}

void tcTestFixtureControlWidget::failConnection(bool& failed)
{
    appendStatus(cConnectError + serialPortName() + "\n", Qt::black);
    recorder->addFailure(errorText(eOpenPortError));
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
        verdict->stepStarted(section, done + 1);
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

teTestResult tcTestFixtureControlWidget::runRecordedStep(tcTestStep* step, const QString& section)
{
    QElapsedTimer clock;
    clock.start();
    const teTestResult result = step->runTest();
    recorder->addStep(section, result, clock.elapsed());
    return result;
}

void tcTestFixtureControlWidget::writeSummary(bool failed)
{
    const QColor colour = failed ? QColor(Qt::red) : QColor(Qt::darkGreen);
    appendStatus("\n" + boxRule() + "\n" + cSummaryHead + (failed ? cFailedWord : cSucceededWord) + boxRule(), colour);
    const QStringList failures = failureList();
    if (!failures.isEmpty()) {
        QString list = cFailuresHead;
        for (const QString& failure : failures)
            list += cFailureIndent + failure + "\n";
        appendStatus(list, Qt::red);
        ui->testProgressBar->setStyleSheet(cRedBar);
    }

    recorder->finish(!failed);
    writeLogFiles();
    writeSummaryRecord(!failed);
    recorder->writeExport();
    storeRunResults();
    runState.lastRunPassed = !failed;
    ++runState.runsEnded;
    verdict->runEnded(!failed, failureList());

    setControlsEnabled(true);
    ui->serialNumSpinBox->setValue(0);
    ui->runCancelButton->setText(cRunText);
    runState.running = false;
    runState.stopping = false;
    ui->runCancelButton->setEnabled(true);
}
