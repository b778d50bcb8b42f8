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
} // namespace tnDiskSync
