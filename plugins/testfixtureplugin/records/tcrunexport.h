#pragma once
#include "tcrunrecord.h"
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <functional>

// The run's whole record as one JSON document, for a factory system: numbers
// as numbers, times in ISO 8601 with the station's offset, a bound or a hash
// that is not there as null. docs/run-export.schema.json describes it.
// Written beside the run's log files so that a kill or a power cut at any
// moment leaves it whole or not there at all.
class tcRunExport
{
public:
    enum teWriteResult { eWritten, eOpenFailed, eWriteFailed };

    // The document's own version: a reader tells a later shape by it.
    static constexpr int cFormatVersion = 1;

    explicit tcRunExport(const tcRunRecord& record);

    QJsonObject document() const;
    // The document as it is written: UTF-8, indented, ended by a line feed.
    QByteArray text() const;

    // Writes the document to `fileName`: a temporary file beside it, its data
    // synced to the disk, renamed over the name, the folder synced. On a
    // failure the temporary file is removed and nothing has the name, but
    // for a folder that cannot be synced: the export is there, whole, and
    // the failure is reported all the same.
    teWriteResult write(const QString& fileName) const;

    // The run's export is there (whole: it only ever gets its name whole).
    static bool exists(const QString& fileName);
    // Removes the temporary files a write killed midway left beside
    // `fileName`; the run's own process is gone when this is called.
    static void removeTemporaries(const QString& fileName);

    // For the crash tests: called at each moment of a write (its name), so
    // that a test process can be killed there.
    using tfWriteHook = std::function<void(const QString& moment)>;
    static void setWriteHook(const tfWriteHook& hook);
    static constexpr const char* cTemporaryMade = "export-temporary-made";
    static constexpr const char* cTemporaryWritten = "export-temporary-written";
    static constexpr const char* cTemporarySynced = "export-temporary-synced";
    static constexpr const char* cRenamed = "export-renamed";
    static constexpr const char* cFolderSynced = "export-folder-synced";

    // A step's result as a word, by its number (0 pass ... 3 cancelled).
    static QString resultWord(int result);

private:
    QJsonObject session() const;
    QJsonObject trace() const;
    QJsonArray steps() const;
    QJsonArray failures() const;
    QJsonArray measurements() const;
    QJsonObject files() const;

    tcRunRecord record;
};
