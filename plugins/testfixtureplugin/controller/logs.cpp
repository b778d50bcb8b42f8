// The status log, the run's log files, the image file name and the CSV record.
#include "tctestfixturecontrolwidget.h"
#include "ui_tctestfixturecontrolwidget.h"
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

void tcTestFixtureControlWidget::log(const QString& arName, const QString& arMsg, teTestResult aeRes)
{
    if (!arName.isEmpty())
        appendStatus("\n" + cRule + "\n| " + arName + "\n" + cRule + "\n\n", Qt::black);
    if (!arMsg.isEmpty())
        appendStatus("* " + arMsg + "\n", Qt::black);
    logResult(aeRes);
}

void tcTestFixtureControlWidget::logResult(teTestResult aeRes)
{
    switch (aeRes) {
    case ePass:
        appendStatus("----> Pass\n", Qt::darkGreen);
        break;
    case eFail:
        appendStatus("----> Fail\n", Qt::red);
        break;
    case eCancelled:
        appendStatus("----> Cancelled\n", Qt::red);
        break;
    default:
        break;
    }
}

void tcTestFixtureControlWidget::appendStatus(const QString& text, const QColor& colour)
{
    QTextCharFormat format = statusCursor.charFormat();
    format.setForeground(colour);
    statusCursor.movePosition(QTextCursor::End);
    statusCursor.setCharFormat(format);
    statusCursor.insertText(text);
    format.setForeground(Qt::black);
    statusCursor.setCharFormat(format);
    ui->testText->moveCursor(QTextCursor::End);
    appendLive(liveStatusLog, text);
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
    record.startTime = runStartTime;
    tcSessionSnapshot& session = record.session;
    session.testName = boardTestName();
    session.description = deviceDescription();
    session.serialNumber = ui->serialNumSpinBox->value();
    session.partNumber = ui->partNumLineEdit->text();
    session.revision = ui->revLineEdit->text();
    session.workOrder = ui->workOrderLineEdit->text();
    session.daughterCardSerial = ui->daughterCardSnSpinBox->value();
    session.daughterCardPartNumber = ui->daughterCardPnLineEdit->text();
    session.daughterCardInsertions = ui->daughterCardInsertionsSpinBox->value();
    session.mainBoardSerial = ui->mainBoardSnSpinBox->value();
    session.mainBoardPartNumber = ui->mainBoardPnLineEdit->text();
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
    // Converted as the console pane converts it, so the two agree.
    liveConsoleFeed = connect(this, &tcTestFixtureControlWidget::receivedSerialData, this,
                              [this](const QByteArray& chunk) { appendLive(liveConsoleLog, QString(chunk)); });
}

QIODevice* tcTestFixtureControlWidget::openLiveLog(const QString& fileName)
{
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
    if (!file)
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
    disconnect(liveConsoleFeed);
    delete liveStatusLog;
    liveStatusLog = nullptr;
    delete liveConsoleLog;
    liveConsoleLog = nullptr;
}

void tcTestFixtureControlWidget::writeLogFiles()
{
    // The files as they grew are replaced by the panes' plain text.
    closeLiveLogs();
    writeTextFile(runRecord.statusLogFile, ui->testText->toPlainText(), cStatusLogError);
    writeTextFile(runRecord.consoleLogFile, ui->consoleText->toPlainText(), cConsoleLogError);
}

bool tcTestFixtureControlWidget::writeTextFile(const QString& fileName, const QString& text, const QString& openError,
                                               bool append)
{
    QFile file(fileName);
    const QIODevice::OpenMode mode = append ? QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text
                                            : QIODevice::WriteOnly | QIODevice::Truncate;
    if (fileName.isEmpty() || !file.open(mode)) {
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
    return (running ? runRecord : panelRecord()).imageFileName(abWithExtension);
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
    return scriptVersionRegex.match(ui->consoleText->toPlainText()).captured(1);
}

void tcTestFixtureControlWidget::writeSummaryRecord(bool abPassed)
{
    runRecord.passed = abPassed;
    runRecord.scriptVersion = scriptVersion();
    writeTextFile(runRecord.summaryFile, runRecord.summaryRecord(), cSummaryLogError, true);
}
