/*
 * Keeps a crash journal for each run: one compact JSON event per line, appended while the run
 * goes, so that after a crash the next start can rebuild the run's record and finish recording it.
 * begin makes the journal under a lock file and writes the synced begin event. The note methods
 * append further events, syncing at finish, summary, interruption and completion, and close(true)
 * removes the journal once the run is recorded. After a crash, journalsIn lists journals with the
 * oldest run first, read replays each whole line into a tsState through applyEvent, and adopt
 * takes a journal over, cutting it back to its last whole line. Write failures are logged, and the
 * first one is kept as text.
 */
#include "tcrunjournal.h"
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <algorithm>
#include "tndisksync.h"

namespace {
// Journals lie in a folder of this name, either under the station's app data or under a log base.
const char* const cFolderName = "run-journals";
const char* const cExtension = ".journal";
const char* const cLockSuffix = ".lock";
// What a write's temporary file adds to the journal's name.
const char* const cTemporarySuffix = ".??????";
const char* const cWriteWarning = "Cannot keep the run's journal:";
// %1 takes the journal's file name and %2 the reason; only the first failure since begin or adopt
// is kept in this form.
const QString cFailureText = "Cannot keep the run's journal, which lets the next start complete its records "
                             "after a crash: %1 (%2)";
const char* const cCannotCreate = "it cannot be created";
const char* const cCannotSyncFolder = "its folder cannot be synced";
const char* const cCannotSync = "it cannot be synced to the disk";
// Event names and their fields.
const QString cEvent = "event";
const QString cBegin = "begin";
const QString cInsertions = "insertions";
const QString cStep = "step";
const QString cFailure = "failure";
const QString cMeasurement = "measurement";
const QString cFinish = "finish";
const QString cSummary = "summary";
const QString cInterrupted = "interrupted";
const QString cCompleted = "completedAfterRestart";
const QString cAt = "at";
const QString cText = "text";
const QString cRunId = "runId";
const QString cStart = "start";
const QString cEnd = "end";
const QString cPassed = "passed";
const QString cScriptVersion = "scriptVersion";
const QString cFiles = "files";
const QString cSession = "session";
const QString cDaughter = "daughterCard";
const QString cMain = "mainBoard";
const QString cSection = "section";
const QString cPosition = "position";
const QString cResult = "result";
const QString cDuration = "durationMs";
const QString cLine = "line";
const QString cDatabase = "database";
const QString cOperator = "operatorId";
const QString cRetestOverride = "retestOverride";
const QString cName = "name";
const QString cValue = "value";
const QString cUnit = "unit";
const QString cLow = "low";
const QString cHigh = "high";
const QString cOutcome = "outcome";
const QString cLimitsSource = "limitsSource";
const QString cTrace = "trace";
const QString cPluginVersion = "pluginVersion";
const QString cBuildId = "buildId";
const QString cReferenceImageSha256 = "referenceImageSha256";
const QString cLimitsFileSha256 = "limitsFileSha256";
const QString cRunMode = "runMode";

// One hook serves all journals in the process: append calls it with the event's name and false
// before the write, and with true only after a write that succeeded.
tcRunJournal::tfWriteHook writeHook;

// The current offset is fixed into the text, so a local 14:05 at UTC+2 is written as
// ...T14:05:00.000+02:00.
QString timeText(const QDateTime& time)
{
    // With its offset, so a run across the autumn change reads back as it was.
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QDateTime timeFrom(const QJsonValue& value)
{
    // A missing or unparsable value gives an invalid time, which journalsIn's sort and the step
    // replay rely on; a valid one comes back in the station's local zone.
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs).toLocalTime();
}

QJsonObject sessionObject(const tcSessionSnapshot& s)
{
    return {{"testName", s.testName},
            {"description", s.description},
            {"serialNumber", s.serialNumber},
            {"partNumber", s.partNumber},
            {"revision", s.revision},
            {"workOrder", s.workOrder},
            {"daughterCardSerial", s.daughterCardSerial},
            {"daughterCardPartNumber", s.daughterCardPartNumber},
            {"daughterCardInsertions", s.daughterCardInsertions},
            {"mainBoardSerial", s.mainBoardSerial},
            {"mainBoardPartNumber", s.mainBoardPartNumber},
            {"mainBoardInsertions", s.mainBoardInsertions},
            {"station", s.station},
            {"stationName", s.stationName},
            {"logDirectory", s.logDirectory}};
}

// Missing keys read as 0 or as empty text, so a session object of any shape fills the snapshot
// without failing.
tcSessionSnapshot sessionFrom(const QJsonObject& o)
{
    tcSessionSnapshot s;
    s.testName = o.value("testName").toString();
    s.description = o.value("description").toString();
    s.serialNumber = o.value("serialNumber").toInt();
    s.partNumber = o.value("partNumber").toString();
    s.revision = o.value("revision").toString();
    s.workOrder = o.value("workOrder").toString();
    s.daughterCardSerial = o.value("daughterCardSerial").toInt();
    s.daughterCardPartNumber = o.value("daughterCardPartNumber").toString();
    s.daughterCardInsertions = o.value("daughterCardInsertions").toInt();
    s.mainBoardSerial = o.value("mainBoardSerial").toInt();
    s.mainBoardPartNumber = o.value("mainBoardPartNumber").toString();
    s.mainBoardInsertions = o.value("mainBoardInsertions").toInt();
    s.station = o.value("station").toString();
    s.stationName = o.value("stationName").toString();
    s.logDirectory = o.value("logDirectory").toString();
    return s;
}

QJsonObject traceObject(const tcRunTrace& t)
{
    return {{cPluginVersion, t.pluginVersion},
            {cBuildId, t.buildId},
            {cReferenceImageSha256, t.referenceImageSha256},
            {cLimitsFileSha256, t.limitsFileSha256},
            {cRunMode, t.runMode}};
}

tcRunTrace traceFrom(const QJsonObject& o)
{
    tcRunTrace t;
    t.pluginVersion = o.value(cPluginVersion).toString();
    t.buildId = o.value(cBuildId).toString();
    t.referenceImageSha256 = o.value(cReferenceImageSha256).toString();
    t.limitsFileSha256 = o.value(cLimitsFileSha256).toString();
    t.runMode = o.value(cRunMode).toString();
    return t;
}

// An absent bound is left out of the event, never written as a number.
std::optional<double> boundFrom(const QJsonValue& value)
{
    // A missing key reads as undefined and a null reads as null; neither is a double, so both give
    // no bound, while 0.0 stays a bound of zero.
    return value.isDouble() ? std::optional<double>(value.toDouble()) : std::nullopt;
}

tcMeasureRecord measurementFrom(const QJsonObject& e)
{
    tcMeasureRecord m;
    m.position = e.value(cPosition).toInt();
    m.name = e.value(cName).toString();
    m.value = e.value(cValue).toDouble();
    m.unit = e.value(cUnit).toString();
    m.low = boundFrom(e.value(cLow));
    m.high = boundFrom(e.value(cHigh));
    m.outcome = e.value(cOutcome).toString();
    m.limitsSource = e.value(cLimitsSource).toString();
    return m;
}

// Events are applied in the order they are read, so a later one overrides an earlier one: a
// retestOverride event replaces the flag that begin set, and an insertions event replaces the
// session's counts. Unknown event names change nothing.
void applyEvent(const QJsonObject& e, tcRunJournal::tsState& state)
{
    tcRunRecord& r = state.record;
    const QString name = e.value(cEvent).toString();
    if (name == cBegin) {
        state.started = true;
        r.runId = QUuid(e.value(cRunId).toString());
        r.session = sessionFrom(e.value(cSession).toObject());
        r.startTime = timeFrom(e.value(cStart));
        const QJsonArray files = e.value(cFiles).toArray();
        // begin writes the four log paths at indexes 0 to 3 and the export at 4; an index past the
        // array's end reads as empty text.
        r.statusLogFile = files.at(0).toString();
        r.consoleLogFile = files.at(1).toString();
        r.imageFile = files.at(2).toString();
        r.summaryFile = files.at(3).toString();
        // Journals of earlier versions name no export.
        r.exportFile = files.at(4).toString();
        state.databaseFile = e.value(cDatabase).toString();
        // Journals of earlier versions name no operator.
        r.operatorId = e.value(cOperator).toString();
        r.retestOverride = e.value(cRetestOverride).toBool();
        // Journals of earlier versions have no trace: it stays empty.
        r.trace = traceFrom(e.value(cTrace).toObject());
    } else if (name == cRetestOverride) {
        r.retestOverride = e.value(cRetestOverride).toBool();
    } else if (name == cInsertions) {
        r.session.daughterCardInsertions = e.value(cDaughter).toInt();
        r.session.mainBoardInsertions = e.value(cMain).toInt();
    } else if (name == cStep) {
        tcStepRecord step;
        step.section = e.value(cSection).toString();
        step.position = e.value(cPosition).toInt();
        step.result = e.value(cResult).toInt();
        // Durations travel as JSON numbers, which are doubles, and come back truncated to whole
        // milliseconds.
        step.durationMs = qint64(e.value(cDuration).toDouble());
        // Journals of earlier versions kept no start: it stays invalid.
        step.startTime = timeFrom(e.value(cStart));
        r.steps << step;
    } else if (name == cFailure) {
        r.failures << e.value(cText).toString();
    } else if (name == cMeasurement) {
        r.measurements << measurementFrom(e);
    } else if (name == cFinish) {
        state.finished = true;
        r.passed = e.value(cPassed).toBool();
        r.endTime = timeFrom(e.value(cEnd));
        r.scriptVersion = e.value(cScriptVersion).toString();
    } else if (name == cSummary) {
        state.summaryPlanned = true;
        state.summaryLine = e.value(cLine).toString();
    } else if (name == cInterrupted) {
        // An interruption adds its text as a failure and marks the run failed, whatever a finish
        // before it said.
        state.interrupted = true;
        r.failures << e.value(cText).toString();
        r.passed = false;
        r.endTime = timeFrom(e.value(cEnd));
        // A summary line planned before belongs to the run as it was.
        state.summaryPlanned = false;
    } else if (name == cCompleted) {
        // A summary planned earlier is no longer planned once the run has been completed after a
        // restart.
        state.completedAfterRestart = true;
        state.summaryPlanned = false;
    }
}

// A write killed midway leaves its temporary file beside the journal where
// the file system cannot keep it nameless; the journal's lock holder owns it.
void removeTemporaries(const QString& journalFile)
{
    const QFileInfo journal(journalFile);
    QDir folder = journal.dir();
    // The pattern matches the journal's name followed by a dot and exactly six characters, hidden
    // files included.
    for (const QString& name : folder.entryList({journal.fileName() + cTemporarySuffix}, QDir::Files | QDir::Hidden))
        folder.remove(name);
}

// The journal's events as far as they can be read: its whole lines up to
// the first one cut (no line end) or not an event.
QList<QJsonObject> wholeEvents(const QByteArray& text, int* wholeLength = nullptr)
{
    QList<QJsonObject> events;
    int at = 0;
    // at marks where the next line starts, and text after the last '\n' is never parsed. For
    // example, whole lines of 40 and 35 bytes followed by a cut third give two events and a whole
    // length of 75.
    for (int end = text.indexOf('\n'); end >= 0; end = text.indexOf('\n', at)) {
        const QJsonObject event = QJsonDocument::fromJson(text.mid(at, end - at)).object();
        // Text that is not a JSON object comes back as an empty object and ends the read there;
        // each event that append writes has at least its event and at keys.
        if (event.isEmpty())
            break;
        events << event;
        at = end + 1;
    }
    // This is the byte count up to and including the last whole event's line end, and openFile
    // cuts an adopted file back to it.
    if (wholeLength)
        *wholeLength = at;
    return events;
}
} // namespace

QString tcRunJournal::stationFolder()
{
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/" + cFolderName);
}

QString tcRunJournal::folderUnder(const QString& logBase)
{
    // An empty log base gives no folder, which journalsIn treats as holding no journals and begin
    // treats as a failure.
    return logBase.isEmpty() ? QString() : QDir::cleanPath(logBase + "/" + cFolderName);
}

QStringList tcRunJournal::journalsIn(const QString& folder)
{
    if (folder.isEmpty())
        return {};
    // In the order the runs started (by their first event), so that they are
    // recorded as they ran, whatever touched the files since.
    QVector<QPair<QDateTime, QString>> found;
    for (const QFileInfo& info : QDir(folder).entryInfoList({QString("*") + cExtension}, QDir::Files, QDir::Name)) {
        QFile file(info.filePath());
        QDateTime start;
        // A file that cannot be opened, or whose first line is not an event with a start, keeps an
        // invalid start.
        if (file.open(QIODevice::ReadOnly))
            start = timeFrom(QJsonDocument::fromJson(file.readLine()).object().value(cStart));
        found.append({start, info.filePath()});
    }
    // stable_sort keeps the by-name order among equal starts and among journals with no start.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        // One with no readable start (cut in its first event) goes first:
        // it is only removed.
        return a.first.isValid() != b.first.isValid() ? !a.first.isValid() : a.first < b.first;
    });
    QStringList files;
    for (const auto& journal : found)
        files << journal.second;
    return files;
}

tcRunJournal::tsState tcRunJournal::read(const QString& journalFile)
{
    tsState state;
    QFile in(journalFile);
    // A missing or unreadable journal gives a default state, with started left false.
    if (!in.open(QIODevice::ReadOnly))
        return state;
    for (const QJsonObject& event : wholeEvents(in.readAll())) {
        applyEvent(event, state);
        // lastEvent ends as the at time of the last whole event.
        state.lastEvent = timeFrom(event.value(cAt));
    }
    return state;
}

tcRunJournal::~tcRunJournal()
{
    // A journal still open is kept, not removed, so the next start can adopt it.
    close(false);
}

bool tcRunJournal::openFile(const QString& fileName, bool create)
{
    // The lock is taken before the file is read or opened and is dropped on every failure below,
    // so openFile ends holding both the file and the lock, or neither.
    lock = std::make_unique<QLockFile>(fileName + cLockSuffix);
    // Only a dead process's lock is stale: a long run keeps its journal.
    lock->setStaleLockTime(0);
    // tryLock(0) does not wait: a journal locked by a live process is refused at once.
    if (!lock->tryLock(0)) {
        lock.reset();
        return false;
    }
    qint64 whole = 0;
    if (!create) {
        QFile existing(fileName);
        if (!existing.open(QIODevice::ReadOnly)) {
            lock.reset();
            return false;
        }
        int wholeLength = 0;
        wholeEvents(existing.readAll(), &wholeLength);
        whole = wholeLength;
    }
    auto opened = std::make_unique<QFile>(fileName);
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered;
    // With NewOnly, begin fails on a journal that already exists instead of appending to it.
    if (!opened->open(create ? mode | QIODevice::NewOnly : mode)) {
        lock.reset();
        return false;
    }
    // An adopted journal goes on from what can be read of it: an event
    // written after a cut line would join it and never be read.
    if (!create && opened->size() != whole && !opened->resize(whole)) {
        lock.reset();
        return false;
    }
    file = std::move(opened);
    journalFile = fileName;
    // length counts the bytes of whole events in the file; append cuts the file back to it when a
    // write fails.
    length = whole;
    unwritten.clear();
    return true;
}

bool tcRunJournal::begin(const QString& folder, const tcRunRecord& record, const QString& databaseFile)
{
    // Any journal still open is closed and kept, and failure text from an earlier run is dropped.
    close(false);
    plannedSummary = false;
    firstFailure.clear();
    if (folder.isEmpty())
        return false;
    const QString fileName = folder + "/" + record.runId.toString(QUuid::WithoutBraces) + cExtension;
    // Twice: another viewer's last run may take the empty folder away
    // between the two.
    bool opened = false;
    for (int attempt = 0; attempt < 2 && !opened; ++attempt)
        opened = QDir().mkpath(folder) && openFile(fileName, true);
    if (!opened) {
        noteFailure(fileName, cCannotCreate);
        return false;
    }
    const tcSessionSnapshot& s = record.session;
    // The begin event is synced at once, so the run's id, session and files survive a power cut
    // that comes before any later sync.
    append({{cEvent, cBegin},
            {cRunId, record.runId.toString(QUuid::WithoutBraces)},
            {cStart, timeText(record.startTime)},
            {cSession, sessionObject(s)},
            {cFiles, QJsonArray{record.statusLogFile, record.consoleLogFile, record.imageFile, record.summaryFile,
                                record.exportFile}},
            {cDatabase, databaseFile},
            {cOperator, record.operatorId},
            {cRetestOverride, record.retestOverride},
            {cTrace, traceObject(record.trace)}},
           eSync);
    // The journal's name must outlive a power cut as well as its text.
    if (!tnDiskSync::folderToDisk(folder))
        noteFailure(journalFile, cCannotSyncFolder);
    // A folder that cannot be synced is noted, but the journal stays open and begin still returns
    // true.
    return true;
}

bool tcRunJournal::adopt(const QString& journalFile)
{
    close(false);
    plannedSummary = false;
    firstFailure.clear();
    // Unlike begin, adopt makes no folder and writes no event; the note methods then append to the
    // adopted journal.
    return openFile(journalFile, false);
}

void tcRunJournal::noteInsertions(int daughterCard, int mainBoard)
{
    // This event and the other unsynced ones reach the disk with the next synced event, or are
    // lost if the power is cut before it.
    append({{cEvent, cInsertions}, {cDaughter, daughterCard}, {cMain, mainBoard}}, eNoSync);
}

void tcRunJournal::noteRetestOverride(bool overridden)
{
    append({{cEvent, cRetestOverride}, {cRetestOverride, overridden}}, eNoSync);
}

void tcRunJournal::noteStep(const tcStepRecord& step)
{
    append({{cEvent, cStep},
            {cSection, step.section},
            {cPosition, step.position},
            {cResult, step.result},
            {cDuration, double(step.durationMs)},
            {cStart, timeText(step.startTime)}},
           eNoSync);
}

void tcRunJournal::noteFailure(const QString& text)
{
    append({{cEvent, cFailure}, {cText, text}}, eNoSync);
}

void tcRunJournal::noteMeasurement(const tcMeasureRecord& measurement)
{
    QJsonObject event{{cEvent, cMeasurement},
                      {cPosition, measurement.position},
                      {cName, measurement.name},
                      {cValue, measurement.value},
                      {cUnit, measurement.unit},
                      {cOutcome, measurement.outcome},
                      {cLimitsSource, measurement.limitsSource}};
    // A bound that is not set is left out of the event, which is how boundFrom reads an absent
    // bound.
    if (measurement.low)
        event.insert(cLow, *measurement.low);
    if (measurement.high)
        event.insert(cHigh, *measurement.high);
    append(event, eNoSync);
}

void tcRunJournal::noteFinish(const tcRunRecord& record)
{
    // The finish is synced, and with it every unsynced step, failure and measurement written
    // before it.
    append({{cEvent, cFinish},
            {cPassed, record.passed},
            {cEnd, timeText(record.endTime)},
            {cScriptVersion, record.scriptVersion}},
           eSync);
}

void tcRunJournal::noteSummary(const QString& line)
{
    append({{cEvent, cSummary}, {cLine, line}}, eSync);
    // plannedSummary is set even when the write failed, because the line then waits in unwritten
    // for the next append.
    plannedSummary = true;
}

void tcRunJournal::noteInterrupted(const QString& failure, const QDateTime& end)
{
    append({{cEvent, cInterrupted}, {cText, failure}, {cEnd, timeText(end)}}, eSync);
}

void tcRunJournal::noteCompletedAfterRestart()
{
    append({{cEvent, cCompleted}}, eSync);
}

void tcRunJournal::setWriteHook(const tfWriteHook& hook)
{
    writeHook = hook;
}

void tcRunJournal::append(QJsonObject event, teSync sync)
{
    if (!file)
        return;
    // Every event gets an at time, which read keeps as lastEvent.
    event.insert(cAt, timeText(QDateTime::currentDateTime()));
    const QString name = event.value(cEvent).toString();
    // unwritten goes first, so lines that failed earlier stay ahead of this one.
    const QByteArray lines = unwritten + QJsonDocument(event).toJson(QJsonDocument::Compact) + '\n';
    if (writeHook)
        writeHook(name, false);
    // One write for the new line (and any that failed before it): unbuffered,
    // so a failure is seen here.
    if (file->write(lines) != lines.size()) {
        // A part written would join the next line: the journal is cut back
        // to its last whole event, and the lines wait for the next write.
        noteFailure(journalFile, file->errorString());
        file->resize(length);
        unwritten = lines;
        return;
    }
    // lines includes any earlier failed lines, so length grows by all of them together.
    length += lines.size();
    unwritten.clear();
    // A sync takes the lines before it too.
    if (sync == eSync && !tnDiskSync::fileToDisk(*file))
        noteFailure(journalFile, cCannotSync);
    // The after-hook is reached only when the write succeeded, whether or not the sync did.
    if (writeHook)
        writeHook(name, true);
}

void tcRunJournal::noteFailure(const QString& fileName, const QString& why)
{
    qWarning() << cWriteWarning << fileName << why;
    // Only the first failure is kept as text; later ones are only logged.
    if (firstFailure.isEmpty())
        firstFailure = cFailureText.arg(fileName, why);
}

void tcRunJournal::close(bool recorded)
{
    // With no file open there is nothing to remove, but the name and any lock are still dropped.
    if (!file) {
        journalFile.clear();
        lock.reset();
        return;
    }
    const QString fileName = journalFile;
    journalFile.clear();
    // The file is closed before it is removed.
    file.reset();
    unwritten.clear();
    if (recorded) {
        QFile::remove(fileName);
        removeTemporaries(fileName);
    }
    // The lock is released after the journal is removed, so no other process can adopt a journal
    // while it is being deleted. It is also released before the rmdir below, because QDir::rmdir
    // removes only an empty folder and the lock file would otherwise keep it.
    lock.reset();
    plannedSummary = false;
    // The folder goes with its last journal, so a station at rest keeps
    // none; another run's journal keeps it.
    if (recorded)
        QDir().rmdir(QFileInfo(fileName).path());
}
