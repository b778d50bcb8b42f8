#pragma once
#include <QString>

// Appends one record (a line) to a file that collects them: the record is
// either in the file whole or not at all, and it always starts on a fresh
// line. A failed write (a full disk, say) cuts the file back to its length
// before the write, so the next record does not join a fragment.
namespace tnRecordFile {
enum teAppendResult { eAppended, eOpenFailed, eWriteFailed };

// `record` ends with its own line feed; text mode gives it the platform's
// line end. Written in UTF-8.
teAppendResult appendRecord(const QString& fileName, const QString& record);
} // namespace tnRecordFile
