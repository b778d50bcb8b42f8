#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVector>
#include <optional>

// How many insertions a fixture board is built for; the panel warns and
// refuses by it, and the line's report measures wear against it.
constexpr int cMaxFixtureInsertions = 500;

// What the panel showed when the run started: the device, the work order,
// the fixture boards with their counts after this run's insertion, and where
// the run's files go.
struct tcSessionSnapshot
{
    QString testName;
    QString description;
    int serialNumber = 0;
    QString partNumber;   // as entered, with anything after the catalogue key
    QString revision;
    QString workOrder;
    int daughterCardSerial = 0;
    QString daughterCardPartNumber;
    int daughterCardInsertions = 0;
    int mainBoardSerial = 0;
    QString mainBoardPartNumber;
    int mainBoardInsertions = 0;
    QString station;       // hardware address without separators, may be empty
    QString stationName;   // the station's name as set (TestFixture/stationName), may be empty
    QString logDirectory;  // ends in "/", or empty when none can be named
};

// One step as it ran: the status-log section it reported under, its place in
// the run (from 1), its result (a teTestResult value), when it began and its
// length.
struct tcStepRecord
{
    QString section;
    int position = 0;
    int result = 0;
    qint64 durationMs = 0;
    QDateTime startTime;  // local time; invalid in journals of earlier versions
};

// One measurement the board's script reported, as judged against its
// limits. A reading whose value was no number is not one of these: it is a
// failure of the run only.
struct tcMeasureRecord
{
    int position = 0;  // from 1, in the order the board sent them
    QString name;
    double value = 0;
    QString unit;
    std::optional<double> low;   // the limits applied; none when absent
    std::optional<double> high;
    QString outcome;       // "pass", "fail" or "none"
    QString limitsSource;  // "station", "script" or ""
};

// What a run was tested with, so that a result can be traced to it.
struct tcRunTrace
{
    QString pluginVersion;
    QString buildId;
    // SHA-256 in lower-case hex; empty when there is no such file.
    QString referenceImageSha256;
    QString limitsFileSha256;
    QString runMode;  // "production", "engineering" or "simulation"
};

// Everything a run is. The summary record, the run's file names and the
// results database rows are all built from this one value.
class tcRunRecord
{
public:
    // Labels of the run's own files (status log, console log, frame).
    struct tsFileLabels
    {
        QString statusLog;
        QString consoleLog;
        QString image;
    };

    QUuid runId;
    tcSessionSnapshot session;
    QDateTime startTime;  // local time; names the run's files
    QDateTime endTime;
    QVector<tcStepRecord> steps;
    QStringList failures;  // trimmed texts, in arrival order
    bool passed = false;
    QString scriptVersion;
    // Who was signed in when the run started; empty when nobody was.
    QString operatorId;
    // The run went ahead past the board's retest limit on a supervisor's word.
    bool retestOverride = false;
    QVector<tcMeasureRecord> measurements;
    tcRunTrace trace;

    QString statusLogFile;
    QString consoleLogFile;
    QString imageFile;  // without its extension
    QString summaryFile;
    // The run's whole record as one JSON document, beside its log files.
    QString exportFile;

    // Fills the four file names from the snapshot and the start time.
    void nameFiles(const tsFileLabels& labels);
    QString runFileName(const QString& label) const;
    QString imageFileName(bool withExtension) const;

    // The codes at the start of the failure texts, each followed by a blank.
    QString failureCodes() const;
    QStringList failureCodeList() const;
    // The CSV summary line, line end included.
    QString summaryRecord() const;

    static QString failureCode(const QString& failure);
    static QString csvField(const QString& text);
};

// The fixed texts of the summary file, shared with the report's importer.
namespace tnSummaryFormat {
extern const QString cRecordTag;
extern const QString cPassedText;
extern const QString cFailedText;
extern const QString cRecordTimeFormat;
extern const QString cFileTimeFormat;
extern const QString cSummaryDateFormat;
extern const QString cWorkOrderFolderPrefix;
extern const QString cLogExtension;
extern const QString cImageExtension;
extern const QString cExportLabel;
extern const QString cExportExtension;
constexpr int cColumnCount = 15;
// The columns of a summary record, in their order.
enum teColumn {
    eTag = 0, eTestName = 1, eSerial = 2, eDescription = 3, eScriptVersion = 4, eResult = 6, eCodes = 7,
    eTime = 8, eWorkOrder = 9, eDaughterSerial = 10, eDaughterInsertions = 11, eMainSerial = 12,
    eMainInsertions = 13, ePartNumber = 14
};
} // namespace tnSummaryFormat
