// The guards around a board: its history and the server's state on the
// panel, the work order of its label and its retest limit at a run's start.
#include "tctestfixturecontrolwidget.h"
#include "ui_tctestfixturecontrolwidget.h"
#include "dialogs/tcoperatorbox.h"
#include "tcboardhistoryline.h"
#include "tcdebugpassword.h"
#include "tcretestlimit.h"
#include "tcserverstateline.h"
#include "tcviewercloseguard.h"
#include <QDeadlineTimer>
#include <QInputDialog>
#include <QLabel>

namespace {
const char* const cHistoryLabelName = "boardHistoryLabel";
const char* const cServerLabelName = "serverStateLabel";

// Text from the records (failure texts, station names) is shown as it is.
QLabel* guardLine(QWidget* panel, const char* name)
{
    auto* line = new QLabel(panel);
    line->setObjectName(name);
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    line->hide();
    return line;
}

void showLine(QLabel* line, const QString& text)
{
    line->setText(text);
    line->setVisible(!text.isEmpty());
}
} // namespace

void tcTestFixtureControlWidget::setUpGuards()
{
    QLabel* historyLine = guardLine(this, cHistoryLabelName);
    QLabel* serverLine = guardLine(this, cServerLabelName);
    // Right under the device's fields, across both columns of their form
    // (the form takes the column's spare height below its rows).
    ui->formLayout->addRow(historyLine);
    ui->formLayout->addRow(serverLine);

    boardHistory = new tcBoardHistoryLine(this);
    connect(boardHistory, &tcBoardHistoryLine::textChanged, historyLine,
            [historyLine](const QString& text) { showLine(historyLine, text); });
    serverState = new tcServerStateLine(this);
    connect(recorder, &tcRunRecorder::forwarderStarted, serverState, &tcServerStateLine::follow);
    connect(serverState, &tcServerStateLine::textChanged, serverLine,
            [serverLine](const QString& text) { showLine(serverLine, text); });
}

void tcTestFixtureControlWidget::noteDeviceLabel(int serial, const QString& partNumber, const QString& workOrder)
{
    workOrderGuard.labelScanned(serial, partNumber, normalWorkOrder(workOrder));
    boardHistory->boardScanned(resultsDatabaseFile(), resultsServer(), serial, partNumber);
}

int tcTestFixtureControlWidget::askGuardQuestion(const QString& title, const QString& text, int icon)
{
    tcOperatorBox box(this, this);
    box.setIcon(QMessageBox::Icon(icon));
    box.setWindowTitle(title);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    return tcViewerCloseGuard::ask(this, box);
}

bool tcTestFixtureControlWidget::passStartGuards()
{
    retestOverridden = false;
    const int serial = ui->serialNumSpinBox->value();
    const QString partNumber = ui->partNumLineEdit->text();
    const QString question =
        workOrderGuard.question(serial, partNumber, normalWorkOrder(ui->workOrderLineEdit->text()));
    if (!question.isEmpty()
        && askGuardQuestion(tcWorkOrderGuard::cQuestionTitle, question, QMessageBox::Question) != QMessageBox::Yes)
        return false;
    // The viewer going while a box was up stops the start too.
    return !runState.stopping && passRetestLimit(serial, partNumber) && !runState.stopping;
}

bool tcTestFixtureControlWidget::passRetestLimit(int serial, const QString& partNumber)
{
    const int limit = tcRetestLimit::configured();
    if (limit <= 0)
        return true;
    // The line's server has its second to add its runs; a silent one leaves
    // the station's own count.
    bool fromServer = false;
    ui->runCancelButton->setEnabled(false);
    const tcBoardHistory history =
        boardHistory->historyNow(resultsDatabaseFile(), resultsServer(), serial, partNumber,
                                 QDeadlineTimer(tcRetestLimit::cServerWaitMs), &fromServer);
    ui->runCancelButton->setEnabled(true);
    const tcRetestLimit::tsJudgement judgement =
        tcRetestLimit::judge(history, stationAddress(), limit, serial, partNumber);
    if (!judgement.refused)
        return true;
    return askGuardQuestion(tcRetestLimit::cTitle, judgement.text + tcRetestLimit::cOverrideQuestion,
                            QMessageBox::Warning)
               == QMessageBox::Yes
        && supervisorAllows();
}

bool tcTestFixtureControlWidget::supervisorAllows()
{
    QInputDialog dialog(this, tnDebugPassword::cDialogFlags);
    dialog.setWindowTitle(tcRetestLimit::cPasswordTitle);
    dialog.setLabelText(tcRetestLimit::cPasswordLabel);
    dialog.setTextEchoMode(QLineEdit::Password);
    const bool accepted = tcViewerCloseGuard::ask(this, dialog) == QDialog::Accepted;
    QString typed = dialog.textValue();
    dialog.setTextValue(QString());
    // A cancelled dialog never admits, whatever the stored password is.
    const bool admitted = accepted && tnDebugPassword::admits(typed);
    typed.fill(QChar());
    if (!admitted) {
        tcOperatorBox box(this, this);
        box.setIcon(QMessageBox::Warning);
        box.setWindowTitle(tcRetestLimit::cPasswordTitle);
        box.setText(tcRetestLimit::cWrongPassword);
        box.setStandardButtons(QMessageBox::Ok);
        tcViewerCloseGuard::ask(this, box);
        return false;
    }
    // Once: the record says so, and the next start asks again.
    retestOverridden = true;
    return true;
}
