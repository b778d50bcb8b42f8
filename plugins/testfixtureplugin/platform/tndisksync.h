#pragma once
#include <QString>

class QFileDevice;

// Puts what was written to a file on the disk, so that it outlives a power
// cut: Qt flushes its own buffers only. A rename or a new file is the
// folder's to keep, hence the second call.
namespace tnDiskSync {
// The file's data, written through `file` (open, unbuffered or flushed).
bool fileToDisk(QFileDevice& file);
// The names in `folder`: a file made or renamed there is found after a cut.
bool folderToDisk(const QString& folder);
// Gives the file `from` the name `to` in one step, replacing a file of that
// name: a reader finds the old file or the new one whole, never a part.
bool renameOver(const QString& from, const QString& to);
} // namespace tnDiskSync
