// The status log, the run's log files, the image file name and the CSV record.
#include "tctestfixturecontrolwidget.h"
#include "tcoperatorpanel.h"
#include "ui_tctestfixturecontrolwidget.h"
#include "settingskeys.h"
#include "tcsettings.h"
#include <QDir>
#include <QNetworkInterface>
#include <QThread>

using tnSummaryFormat::cWorkOrderFolderPrefix;

namespace {
const QString cRule = "+" + QString(79, '-');
const QString cWorkOrderSeparator = "-";
const QString cRunHeader = "Beginning %1 test (%2)\n\nSerial number: %3\nPart number: %4%5\n\n"
                           "Daughter card serial number: %6\nDaughter card part number: %7\n\n"
                           "Main board serial number: %8\nMain board part number: %9\n";
const char* const cNameListSeparator = ", ";

// The station's name as its administrator set it, read at each run. A comma
// left unquoted in an INI file makes a list of it: read back as one text.
QString stationName()
{
    using namespace tnSettingsKeys;
    const QVariant value = tcSettings::getSettings()->value(QString(cGroup) + "/" + cStationNameKey);
    return visibleText(value.toStringList().join(cNameListSeparator).trimmed());
}
} // namespace

namespace {
QTextCharFormat statusFormat(const QColor& colour)
{
    QTextCharFormat format;
    format.setForeground(colour);
    return format;
}

// The result line of a step, empty for no verdict.
tcPaneWriter::tSegment resultLine(teTestResult aeRes)
{
    switch (aeRes) {
    case ePass:
        return {"----> Pass\n", statusFormat(Qt::darkGreen)};
    case eFail:
        return {"----> Fail\n", statusFormat(Qt::red)};
    case eCancelled:
        return {"----> Cancelled\n", statusFormat(Qt::red)};
    default:
        return {};
    }
}
} // namespace

void tcTestFixtureControlWidget::log(const QString& arName, const QString& arMsg, teTestResult aeRes)
{
    // One edit of the pane and one write of the live log per report.
    QString report;
    if (!arName.isEmpty())
        report += "\n" + cRule + "\n| " + arName + "\n" + cRule + "\n\n";
    if (!arMsg.isEmpty())
        report += "* " + arMsg + "\n";
    appendStatus({{report, statusFormat(Qt::black)}, resultLine(aeRes)});
}

void tcTestFixtureControlWidget::logResult(teTestResult aeRes)
{
    appendStatus({resultLine(aeRes)});
}

void tcTestFixtureControlWidget::appendStatus(const QString& text, const QColor& colour)
{
    appendStatus({{text, statusFormat(colour)}});
}

void tcTestFixtureControlWidget::appendStatus(const QVector<tcPaneWriter::tSegment>& segments)
{
    // The live log takes what the pane's text took, so it matches the
    // final file.
    recorder->appendStatus(statusWriter->append(segments));
}

void tcTestFixtureControlWidget::clearPanes()
{
    statusWriter->clear();
    consoleWriter->clear();
}

QString tcTestFixtureControlWidget::boxRule()
{
    return cRule;
}

void tcTestFixtureControlWidget::recordFailure(const QString& text)
{
    // The recorder keeps it in its visible form: it may carry the board's or
    // the operator's text.
    recorder->addFailure(text);
}

void tcTestFixtureControlWidget::announceRun()
{
    // The stamp comes first, so that the header shows the time the run's
    // files carry.
    runState.startTime = distinctStartTime();
    recorder->setJournalFolder(tcRunJournal::stationFolder(), resultsDatabaseFile());
    runState.startTime = recorder->plan(panelRecord());
    runState.lastStartTime = runState.startTime;
    appendRunHeader();
}

void tcTestFixtureControlWidget::beginRunRecord()
{
    // The live status log starts with what the pane shows: the header.
    recorder->start(statusWriter->text());
    // A name another viewer took since the stamp was chosen moved it on.
    runState.startTime = recorder->record().startTime;
    runState.lastStartTime = runState.startTime;
    // The record carries the counts as they are after this run's insertion.
    recorder->setInsertions(ui->daughterCardInsertionsSpinBox->value(), ui->mainBoardInsertionsSpinBox->value());
}

void tcTestFixtureControlWidget::appendRunHeader()
{
    // One pass over all placeholders, so a % in an entered text stays as typed.
    const QString header = cRunHeader.arg(boardTestName(), runState.startTime.toString(Qt::TextDate),
                                          QString::number(ui->serialNumSpinBox->value()),
                                          visibleText(ui->partNumLineEdit->text()),
                                          visibleText(ui->revLineEdit->text()),
                                          QString::number(ui->daughterCardSnSpinBox->value()),
                                          visibleText(ui->daughterCardPnLineEdit->text()),
                                          QString::number(ui->mainBoardSnSpinBox->value()),
                                          visibleText(ui->mainBoardPnLineEdit->text()));
    appendStatus(header, Qt::black);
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

QString tcTestFixtureControlWidget::logDirectory() const
{
    // Only a well-formed work order (digits and two hyphens) names a folder,
    // so no text can climb out of the base folder; anything else (possible
    // outside a run) names no folder at all.
    const QString workOrder = ui->workOrderLineEdit->text();
    const QString base = ui->logPathLineEdit->text();
    if (base.isEmpty() || !workOrderRegex.match(workOrder).hasMatch())
        return QString();
    const QStringList parts = workOrder.split(cWorkOrderSeparator, Qt::KeepEmptyParts);
    const QString folder = base + "/" + parts.at(0) + cWorkOrderSeparator + parts.at(1) + "/" + cWorkOrderFolderPrefix
                           + workOrder;
    return QDir::cleanPath(folder) + "/";
}

tcRunRecord tcTestFixtureControlWidget::panelRecord() const
{
    tcRunRecord record;
    record.runId = QUuid::createUuid();
    record.startTime = runState.startTime;
    tcSessionSnapshot& session = record.session;
    session.testName = boardTestName();
    session.description = deviceDescription();
    session.serialNumber = ui->serialNumSpinBox->value();
    // The operator's texts go into the records as one field each.
    session.partNumber = visibleText(ui->partNumLineEdit->text());
    session.revision = visibleText(ui->revLineEdit->text());
    session.workOrder = visibleText(ui->workOrderLineEdit->text());
    session.daughterCardSerial = ui->daughterCardSnSpinBox->value();
    session.daughterCardPartNumber = visibleText(ui->daughterCardPnLineEdit->text());
    session.daughterCardInsertions = ui->daughterCardInsertionsSpinBox->value();
    session.mainBoardSerial = ui->mainBoardSnSpinBox->value();
    session.mainBoardPartNumber = visibleText(ui->mainBoardPnLineEdit->text());
    session.mainBoardInsertions = ui->mainBoardInsertionsSpinBox->value();
    session.station = stationAddress();
    session.stationName = stationName();
    session.logDirectory = logDirectory();
    record.nameFiles({connectionLabel, consoleLabel, usb3Label});
    record.operatorId = operatorPanel->operatorId();
    // Before the plan, so that the journal's first event carries it.
    record.trace = runTrace();
    return record;
}

void tcTestFixtureControlWidget::writeLogFiles()
{
    // The operator sees in the panes what the files hold.
    consoleWriter->flush();
    statusWriter->flush();
    recorder->writeLogFiles(statusWriter->text());
}

QString tcTestFixtureControlWidget::imageFileName(bool abWithExtension) const
{
    // Outside a run the name follows the panel as it is now.
    return (runState.running ? recorder->record() : panelRecord()).imageFileName(abWithExtension);
}

QString tcTestFixtureControlWidget::stationAddress() const
{
    for (const QNetworkInterface& netInterface : QNetworkInterface::allInterfaces()) {
        if (netInterface.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        return netInterface.hardwareAddress().remove(':');
    }
    return QString();
}

void tcTestFixtureControlWidget::writeSummaryRecord(bool abPassed)
{
    recorder->writeSummaryRecord(abPassed);
}
