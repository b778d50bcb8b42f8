/*
 * Builds a run's file names and its CSV summary line from one tcRunRecord. nameFiles derives every
 * name from the session's log folder, serial number and start time through runFileName, so those
 * must be set before it is called; an empty log folder leaves every name empty. summaryRecord
 * joins fifteen fields in the column order that tnSummaryFormat's teColumn gives, with an empty
 * sixth column. csvField quotes each field only when it needs quoting.
 */
#include "tcrunrecord.h"
#include <QLocale>
#include <QRegularExpression>

namespace tnSummaryFormat {
const QString cRecordTag = "LogEntry7";
const QString cPassedText = "True";
const QString cFailedText = "False";
const QString cRecordTimeFormat = "M/d/yyyy h:mm:ss A";
const QString cFileTimeFormat = "yyyy-MM-dd-HH-mm-ss";
const QString cSummaryDateFormat = "MM-dd-yy";
const QString cWorkOrderFolderPrefix = "WO ";
const QString cLogExtension = ".log";
const QString cImageExtension = ".png";
const QString cExportLabel = "Run";
const QString cExportExtension = ".json";
} // namespace tnSummaryFormat

using namespace tnSummaryFormat;

void tcRunRecord::nameFiles(const tsFileLabels& labels)
{
    statusLogFile = runFileName(labels.statusLog);
    consoleLogFile = runFileName(labels.consoleLog);
    // The extension is added only to a name that exists, so an empty name stays empty rather than
    // becoming ".log".
    if (!statusLogFile.isEmpty())
        statusLogFile += cLogExtension;
    if (!consoleLogFile.isEmpty())
        consoleLogFile += cLogExtension;
    imageFile = runFileName(labels.image);
    exportFile = runFileName(cExportLabel);
    if (!exportFile.isEmpty())
        exportFile += cExportExtension;
    // Cleared first, so a record renamed without a log folder keeps no earlier summary name.
    summaryFile.clear();
    if (!session.logDirectory.isEmpty())
        summaryFile = session.logDirectory + cWorkOrderFolderPrefix + session.workOrder + " "
                      + startTime.toString(cSummaryDateFormat) + " " + session.station + cLogExtension;
}

QString tcRunRecord::runFileName(const QString& label) const
{
    if (session.logDirectory.isEmpty())
        return QString();
    // With label "Status" and serial 42 this gives "<folder>Status-42-" followed by the start as
    // yyyy-MM-dd-HH-mm-ss; callers add any extension.
    return session.logDirectory + label + "-" + QString::number(session.serialNumber) + "-"
           + startTime.toString(cFileTimeFormat);
}

QString tcRunRecord::imageFileName(bool withExtension) const
{
    if (imageFile.isEmpty() || !withExtension)
        return imageFile;
    return imageFile + cImageExtension;
}

QString tcRunRecord::failureCode(const QString& failure)
{
    // Returns the text up to the first blank; a text with no blank is its own code, and an empty
    // text gives an empty code.
    return failure.section(' ', 0, 0);
}

QStringList tcRunRecord::failureCodeList() const
{
    QStringList codes;
    for (const QString& failure : failures)
        codes << failureCode(failure);
    return codes;
}

QString tcRunRecord::failureCodes() const
{
    QString codes;
    for (const QString& code : failureCodeList())
        codes += code + " ";
    // Each code keeps its trailing blank, so two failures give "E1 E2 " and no failures give an
    // empty string.
    return codes;
}

QString tcRunRecord::csvField(const QString& text)
{
    // Quoted only when it must be, so ordinary records keep their bytes.
    static const QRegularExpression needsQuotes("[,\"\r\n]");
    if (!needsQuotes.match(text).hasMatch())
        return text;
    // Inner quotes are doubled, so a"b becomes "a""b".
    return "\"" + QString(text).replace("\"", "\"\"") + "\"";
}

QString tcRunRecord::summaryRecord() const
{
    const QStringList fields = {
        cRecordTag,
        session.testName,
        QString::number(session.serialNumber),
        session.description,
        scriptVersion,
        QString(),
        passed ? cPassedText : cFailedText,
        failureCodes(),
        QLocale::c().toString(startTime, cRecordTimeFormat),
        session.workOrder,
        QString::number(session.daughterCardSerial),
        QString::number(session.daughterCardInsertions),
        QString::number(session.mainBoardSerial),
        QString::number(session.mainBoardInsertions),
        session.partNumber,
    };
    QStringList quoted;
    for (const QString& field : fields)
        quoted << csvField(field);
    return quoted.join(',') + "\n";
}
