// The status log, the run's log files, the image file name and the CSV record.
#include "tctestfixturecontrolwidget.h"
#include "ui_tctestfixturecontrolwidget.h"
#include "recordfile.h"
#include "tnsystem.h"
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QNetworkInterface>
#include <QTextStream>

using tnSummaryFormat::cWorkOrderFolderPrefix;

namespace {
const QString cRule = "+" + QString(79, '-');
const QString cWorkOrderSeparator = "-";
const QString cStatusLogError = "Cannot open connection log: ";
const QString cConsoleLogError = "Cannot open console log: ";
const QString cSummaryLogError = "Cannot open summary log: ";
const QString cWriteError = "Cannot write log file: ";
// The live copies are a safety net: their trouble goes to the warning stream,
// the operator hears of a file only when its final write fails.
const char* const cLiveOpenWarning = "Cannot keep the run's log file as it goes:";
const char* const cLiveWriteWarning = "Stopped keeping the run's log file as it goes:";
// Part numbers and board texts may carry any character; keep them intact.
const char* const cFileCodec = "UTF-8";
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
    appendLive(liveStatusLog, statusWriter->append(segments));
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
    session.logDirectory = logDirectory();
    record.nameFiles({connectionLabel, consoleLabel, usb3Label});
    return record;
}

void tcTestFixtureControlWidget::openLiveLogs()
{
    closeLiveLogs();
    liveStatusLog = openLiveLog(runRecord.statusLogFile);
    liveConsoleLog = openLiveLog(runRecord.consoleLogFile);
}

QIODevice* tcTestFixtureControlWidget::openLiveLog(const QString& fileName)
{
    if (fileName.isEmpty())
        return nullptr;
    // Unbuffered: every append is in the file the moment it returns, so a
    // killed host loses nothing it had shown. One open per run, not per line.
    auto* file = new QFile(fileName, this);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        qWarning() << cLiveOpenWarning << fileName << file->errorString();
        delete file;
        return nullptr;
    }
    return file;
}

void tcTestFixtureControlWidget::appendLive(QIODevice*& file, const QString& text)
{
    if (!file || text.isEmpty())
        return;
    const QByteArray bytes = text.toUtf8();
    if (file->write(bytes) == bytes.size())
        return;
    // A full disk is not retried for every line; the final write reports.
    qWarning() << cLiveWriteWarning << file->errorString();
    delete file;
    file = nullptr;
}

void tcTestFixtureControlWidget::closeLiveLogs()
{
    delete liveStatusLog;
    liveStatusLog = nullptr;
    delete liveConsoleLog;
    liveConsoleLog = nullptr;
}

void tcTestFixtureControlWidget::writeLogFiles()
{
    // The files as they grew are replaced by the panes' plain text.
    closeLiveLogs();
    // The operator sees in the panes what the files hold.
    consoleWriter->flush();
    statusWriter->flush();
    writeTextFile(runRecord.statusLogFile, statusWriter->text(), cStatusLogError);
    writeTextFile(runRecord.consoleLogFile, consoleWriter->text(), cConsoleLogError);
}

bool tcTestFixtureControlWidget::writeTextFile(const QString& fileName, const QString& text, const QString& openError)
{
    QFile file(fileName);
    if (fileName.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        tnSystem::critical(openError + fileName);
        return false;
    }
    QTextStream stream(&file);
    stream.setCodec(cFileCodec);
    stream << text;
    stream.flush();
    // A full or vanished disk must not pass for a written record.
    if (stream.status() != QTextStream::Ok || file.error() != QFileDevice::NoError) {
        tnSystem::critical(cWriteError + fileName);
        return false;
    }
    return true;
}

QString tcTestFixtureControlWidget::imageFileName(bool abWithExtension) const
{
    // Outside a run the name follows the panel as it is now.
    return (runState.running ? runRecord : panelRecord()).imageFileName(abWithExtension);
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

QString tcTestFixtureControlWidget::scriptVersion() const
{
    return scriptVersionRegex.match(consoleWriter->text()).captured(1);
}

void tcTestFixtureControlWidget::writeSummaryRecord(bool abPassed)
{
    runRecord.passed = abPassed;
    runRecord.scriptVersion = scriptVersion();
    const QString fileName = runRecord.summaryFile;
    switch (tnRecordFile::appendRecord(fileName, runRecord.summaryRecord())) {
    case tnRecordFile::eOpenFailed:
        tnSystem::critical(cSummaryLogError + fileName);
        break;
    case tnRecordFile::eWriteFailed:
        tnSystem::critical(cWriteError + fileName);
        break;
    case tnRecordFile::eAppended:
        break;
    }
}
