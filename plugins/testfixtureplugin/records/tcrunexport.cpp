#include "tcrunexport.h"
#include "tcresultsschema.h"
#include "tndisksync.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRandomGenerator>

namespace {
// What a write's temporary file adds to the export's name: a dot and six
// letters or digits.
const char* const cTemporaryPattern = ".??????";
constexpr int cTemporaryLetters = 6;
const char* const cTemporaryAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
// A name taken by chance is tried again with new letters this many times.
constexpr int cTemporaryAttempts = 16;
// By step result number (teTestResult).
const char* const cResultWords[] = {"pass", "fail", "none", "cancelled"};
const char* const cDaughterCard = "daughterCard";
const char* const cMainBoard = "mainBoard";
// Keys that more than one part of the document has.
const QString cPosition = "position";
const QString cStart = "start";
const QString cName = "name";
const QString cSerialNumber = "serialNumber";
const QString cPartNumber = "partNumber";

tcRunExport::tfWriteHook writeHook;

void reach(const char* moment)
{
    if (writeHook)
        writeHook(moment);
}

QJsonValue timeValue(const QDateTime& time)
{
    // With its offset, as the journal and the results database keep times.
    if (!time.isValid())
        return QJsonValue::Null;
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QJsonValue optionalText(const QString& text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

QJsonValue bound(const std::optional<double>& value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonObject fixtureBoard(int serialNumber, const QString& partNumber, int insertions)
{
    return {{cSerialNumber, serialNumber}, {cPartNumber, partNumber}, {"insertions", insertions}};
}

// A file of the run by its name (it lies beside the export), or null when
// it was not written.
QJsonValue fileValue(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return QJsonValue::Null;
    return info.fileName();
}

QString temporaryName(const QString& fileName)
{
    QString name = fileName + '.';
    const int letters = int(qstrlen(cTemporaryAlphabet));
    for (int i = 0; i < cTemporaryLetters; ++i)
        name += QLatin1Char(cTemporaryAlphabet[QRandomGenerator::global()->bounded(letters)]);
    return name;
}
} // namespace

tcRunExport::tcRunExport(const tcRunRecord& record) : record(record)
{
}

QString tcRunExport::resultWord(int result)
{
    return cResultWords[qBound(0, result, int(std::size(cResultWords)) - 1)];
}

QJsonObject tcRunExport::document() const
{
    return {{"formatVersion", cFormatVersion},
            {"runId", record.runId.toString(QUuid::WithoutBraces)},
            {"mode", record.trace.runMode.isEmpty() ? QString(tnResultsSchema::cDefaultRunMode) : record.trace.runMode},
            {"passed", record.passed},
            {cStart, timeValue(record.startTime)},
            {"end", timeValue(record.endTime)},
            {"operator", record.operatorId},
            {"retestOverride", record.retestOverride},
            {"session", session()},
            {"trace", trace()},
            {"steps", steps()},
            {"failures", failures()},
            {"measurements", measurements()},
            {"files", files()}};
}

QJsonObject tcRunExport::session() const
{
    const tcSessionSnapshot& s = record.session;
    return {{"testName", s.testName},
            {"description", s.description},
            {cSerialNumber, s.serialNumber},
            {cPartNumber, s.partNumber},
            {"revision", s.revision},
            {"workOrder", s.workOrder}};
}

QJsonObject tcRunExport::trace() const
{
    const tcSessionSnapshot& s = record.session;
    return {{"pluginVersion", record.trace.pluginVersion},
            {"buildId", record.trace.buildId},
            {"scriptVersion", record.scriptVersion},
            {"referenceImageSha256", optionalText(record.trace.referenceImageSha256)},
            {"limitsFileSha256", optionalText(record.trace.limitsFileSha256)},
            {"station", QJsonObject{{cName, s.stationName}, {"address", s.station}}},
            {"fixtureBoards",
             QJsonObject{{cDaughterCard, fixtureBoard(s.daughterCardSerial, s.daughterCardPartNumber,
                                                       s.daughterCardInsertions)},
                         {cMainBoard, fixtureBoard(s.mainBoardSerial, s.mainBoardPartNumber, s.mainBoardInsertions)}}}};
}

QJsonArray tcRunExport::steps() const
{
    QJsonArray list;
    // A step journaled by an earlier version kept no start: it began where
    // the one before it ended.
    QDateTime next = record.startTime;
    for (const tcStepRecord& step : record.steps) {
        const QDateTime start = step.startTime.isValid() ? step.startTime : next;
        next = start.addMSecs(step.durationMs);
        list << QJsonObject{{cPosition, step.position},
                            {"section", step.section},
                            {"result", resultWord(step.result)},
                            {"resultCode", step.result},
                            {cStart, timeValue(start)},
                            {"durationMs", double(step.durationMs)}};
    }
    return list;
}

QJsonArray tcRunExport::failures() const
{
    QJsonArray list;
    for (int i = 0; i < record.failures.size(); ++i) {
        const QString& text = record.failures.at(i);
        list << QJsonObject{{cPosition, i + 1}, {"code", tcRunRecord::failureCode(text)}, {"text", text}};
    }
    return list;
}

QJsonArray tcRunExport::measurements() const
{
    QJsonArray list;
    for (const tcMeasureRecord& m : record.measurements) {
        list << QJsonObject{{cPosition, m.position},
                            {cName, m.name},
                            {"value", m.value},
                            {"unit", m.unit},
                            {"low", bound(m.low)},
                            {"high", bound(m.high)},
                            {"outcome", m.outcome},
                            {"limitsSource", m.limitsSource}};
    }
    return list;
}

QJsonObject tcRunExport::files() const
{
    return {{"statusLog", fileValue(record.statusLogFile)},
            {"consoleLog", fileValue(record.consoleLogFile)},
            {"image", fileValue(record.imageFileName(true))},
            {"summary", fileValue(record.summaryFile)}};
}

QByteArray tcRunExport::text() const
{
    // The indented form ends in a line feed of its own.
    return QJsonDocument(document()).toJson(QJsonDocument::Indented);
}

tcRunExport::teWriteResult tcRunExport::write(const QString& fileName) const
{
    if (fileName.isEmpty())
        return eOpenFailed;
    const QByteArray bytes = text();
    // Made new, never opened over: a name taken by chance gets new letters.
    QFile temporary;
    for (int attempt = 0; attempt < cTemporaryAttempts; ++attempt) {
        temporary.setFileName(temporaryName(fileName));
        if (temporary.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            break;
        if (!QFileInfo::exists(temporary.fileName()))
            return eOpenFailed;
    }
    if (!temporary.isOpen())
        return eOpenFailed;
    reach(cTemporaryMade);
    const bool written = temporary.write(bytes) == bytes.size();
    reach(cTemporaryWritten);
    // Its data on the disk before it takes the name: a power cut after the
    // rename must not leave a name on an empty file.
    const bool synced = written && tnDiskSync::fileToDisk(temporary);
    reach(cTemporarySynced);
    temporary.close();
    if (!synced || !tnDiskSync::renameOver(temporary.fileName(), fileName)) {
        temporary.remove();
        return eWriteFailed;
    }
    reach(cRenamed);
    // The new name itself on the disk.
    const bool folderSynced = tnDiskSync::folderToDisk(QFileInfo(fileName).absolutePath());
    reach(cFolderSynced);
    return folderSynced ? eWritten : eWriteFailed;
}

bool tcRunExport::exists(const QString& fileName)
{
    return !fileName.isEmpty() && QFileInfo::exists(fileName);
}

void tcRunExport::removeTemporaries(const QString& fileName)
{
    if (fileName.isEmpty())
        return;
    const QFileInfo info(fileName);
    QDir folder = info.dir();
    for (const QString& name : folder.entryList({info.fileName() + cTemporaryPattern}, QDir::Files | QDir::Hidden))
        folder.remove(name);
}

void tcRunExport::setWriteHook(const tfWriteHook& hook)
{
    writeHook = hook;
}
