// The status log, the run's log files, the image file name and the CSV record.
#include "tctestfixturecontrolwidget.h"
#include "ui_tctestfixturecontrolwidget.h"
#include "tnsystem.h"
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QNetworkInterface>
#include <QTextStream>

namespace {
const QString cRule = "+" + QString(79, '-');
const QString cWorkOrderSeparator = "-";
const QString cWorkOrderFolderPrefix = "WO ";
const QString cFileTimeFormat = "yyyy-MM-dd-HH-mm-ss";
const QString cSummaryDateFormat = "MM-dd-yy";
const QString cRecordTimeFormat = "M/d/yyyy h:mm:ss A";
const QString cLogExtension = ".log";
const QString cImageExtension = ".png";
const QString cRecordTag = "LogEntry7";
const QString cPassedText = "True";
const QString cFailedText = "False";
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

QString tcTestFixtureControlWidget::runFileName(const QString& label) const
{
    const QString folder = logDirectory();
    if (folder.isEmpty())
        return QString();
    return folder + label + "-" + QString::number(ui->serialNumSpinBox->value()) + "-"
           + runStartTime.toString(cFileTimeFormat);
}

void tcTestFixtureControlWidget::openLiveLogs()
{
    closeLiveLogs();
    liveStatusLog = openLiveLog(runFileName(connectionLabel) + cLogExtension);
    liveConsoleLog = openLiveLog(runFileName(consoleLabel) + cLogExtension);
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
    writeTextFile(runFileName(connectionLabel) + cLogExtension, ui->testText->toPlainText(), cStatusLogError);
    writeTextFile(runFileName(consoleLabel) + cLogExtension, ui->consoleText->toPlainText(), cConsoleLogError);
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
    const QString name = runFileName(usb3Label);
    if (name.isEmpty() || !abWithExtension)
        return name;
    return name + cImageExtension;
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

QString tcTestFixtureControlWidget::failureCodes() const
{
    QString codes;
    for (const QString& failure : failures)
        codes += failure.section(' ', 0, 0) + " ";
    return codes;
}

QString tcTestFixtureControlWidget::csvField(const QString& text)
{
    // Quoted only when it must be, so ordinary records keep their bytes.
    static const QRegularExpression needsQuotes("[,\"\r\n]");
    if (!needsQuotes.match(text).hasMatch())
        return text;
    return "\"" + QString(text).replace("\"", "\"\"") + "\"";
}

QString tcTestFixtureControlWidget::summaryRecord(bool abPassed) const
{
    const QStringList fields = {
        cRecordTag,
        boardTestName(),
        QString::number(ui->serialNumSpinBox->value()),
        deviceDescription(),
        scriptVersion(),
        QString(),
        abPassed ? cPassedText : cFailedText,
        failureCodes(),
        QLocale::c().toString(runStartTime, cRecordTimeFormat),
        ui->workOrderLineEdit->text(),
        QString::number(ui->daughterCardSnSpinBox->value()),
        QString::number(ui->daughterCardInsertionsSpinBox->value()),
        QString::number(ui->mainBoardSnSpinBox->value()),
        QString::number(ui->mainBoardInsertionsSpinBox->value()),
        ui->partNumLineEdit->text(),
    };
    QStringList quoted;
    for (const QString& field : fields)
        quoted << csvField(field);
    return quoted.join(',') + "\n";
}

QString tcTestFixtureControlWidget::summaryFileName() const
{
    const QString folder = logDirectory();
    if (folder.isEmpty())
        return QString();
    return folder + cWorkOrderFolderPrefix + ui->workOrderLineEdit->text() + " "
           + runStartTime.toString(cSummaryDateFormat) + " " + stationAddress() + cLogExtension;
}

void tcTestFixtureControlWidget::writeSummaryRecord(bool abPassed)
{
    writeTextFile(summaryFileName(), summaryRecord(abPassed), cSummaryLogError, true);
}
