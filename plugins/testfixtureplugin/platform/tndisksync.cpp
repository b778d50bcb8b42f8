/*
 * Forces written data and folder entries onto the disk and renames a file over another in one
 * step, choosing the system call per platform. fileToDisk flushes Qt's buffer and then syncs the
 * descriptor; folderToDisk syncs a directory so names made or renamed in it persist; renameOver
 * replaces the target in a single call.
 */
#include "tndisksync.h"
#include <QFile>
#include <QFileDevice>
#include <QtGlobal>

#if defined(Q_OS_WIN)
#include <io.h>
#include <windows.h>
#else
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#endif

bool tnDiskSync::fileToDisk(QFileDevice& file)
{
    // Qt's buffer has to reach the descriptor first, or the sync would miss the last writes.
    if (!file.isOpen() || !file.flush())
        return false;
    const int fd = file.handle();
    // A device with no file descriptor behind it has nothing to sync.
    if (fd < 0)
        return false;
#if defined(Q_OS_WIN)
    return ::_commit(fd) == 0;
#elif defined(Q_OS_LINUX)
    // fdatasync writes the data and only the metadata needed to read it back.
    return ::fdatasync(fd) == 0;
#else
    return ::fsync(fd) == 0;
#endif
}

bool tnDiskSync::folderToDisk(const QString& folder)
{
#if defined(Q_OS_WIN)
    // The file system keeps its names by itself.
    Q_UNUSED(folder)
    return true;
#else
    // O_CLOEXEC keeps the descriptor from passing to child processes; O_DIRECTORY makes the open
    // fail when the path is not a folder.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
#endif
}

bool tnDiskSync::renameOver(const QString& from, const QString& to)
{
#if defined(Q_OS_WIN)
    // MOVEFILE_WRITE_THROUGH makes the call return only once the move is on disk.
    return ::MoveFileExW(reinterpret_cast<const wchar_t*>(from.utf16()), reinterpret_cast<const wchar_t*>(to.utf16()),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
           != 0;
#else
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}
