#include "tcframesaver.h"
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QMutexLocker>
#include <QTemporaryFile>

namespace {
const char* const cImageFormat = "PNG";
// zlib's strongest compression: the run's frame files have always been
// written this way, and their bytes stay the same.
constexpr int cPngQuality = 0;
const char* const cSaved = "Saved: ";
const char* const cTemporarySuffix = ".XXXXXX";
} // namespace

tcFrameSaver::tcFrameSaver(QObject* parent) : QObject(parent)
{
    // One thread: jobs finish in the order they were asked for.
    worker.setMaxThreadCount(1);
}

tcFrameSaver::~tcFrameSaver()
{
    worker.clear();
    worker.waitForDone();
}

quint64 tcFrameSaver::save(tMaker make, const QString& fileName)
{
    const tcJob job{++lastAsked, std::move(make), fileName};
    start(job);
    return job.number;
}

void tcFrameSaver::start(const tcJob& job)
{
    worker.start(QRunnable::create([this, job] {
        const QImage picture = job.make ? job.make() : QImage();
        QMetaObject::invokeMethod(this, [this, number = job.number, picture] { report(number, picture); },
                                  Qt::QueuedConnection);
        const bool written = !picture.isNull() && writeOwn(picture, job.fileName);
        QMetaObject::invokeMethod(
            this, [this, number = job.number, name = job.fileName, written] { finish(number, name, written); },
            Qt::QueuedConnection);
    }));
}

void tcFrameSaver::report(quint64 job, const QImage& picture)
{
    emit pictureMade(job, picture);
}

void tcFrameSaver::finish(quint64 job, const QString& fileName, bool written)
{
    lastFinished = job;
    if (written)
        qDebug().noquote() << cSaved + fileName;
    emit finished(job, fileName, written);
}

bool tcFrameSaver::writeOwn(const QImage& picture, const QString& fileName)
{
    QMutexLocker locked(&ownFilesLock);
    const bool written = writePng(picture, fileName, ownFiles.contains(fileName));
    if (written)
        ownFiles.insert(fileName);
    return written;
}

bool tcFrameSaver::writePng(const QImage& picture, const QString& fileName, bool mayReplace)
{
    // Beside the final name, so the rename stays on one file system.
    QTemporaryFile file(fileName + cTemporarySuffix);
    if (!file.open() || !picture.save(&file, cImageFormat, cPngQuality) || !file.flush())
        return false;
    // A temporary file is its owner's alone; the picture is the run's record.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    file.close();
    if (mayReplace)
        QFile::remove(fileName);
    // A rename that does not replace: the name may be another run's.
    if (!QFile::rename(file.fileName(), fileName))
        return false;
    file.setAutoRemove(false);
    return true;
}
