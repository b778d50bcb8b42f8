#include "tcframesaver.h"
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QMutexLocker>
#include <QSaveFile>
#include <QTemporaryFile>
#include <vector>

namespace {
const char* const cImageFormat = "PNG";
// zlib's strongest compression: the run's frame files have always been
// written this way, and their bytes stay the same.
constexpr int cPngQuality = 0;
const char* const cSaved = "Saved: ";
const char* const cTemporarySuffix = ".XXXXXX";
// A temporary file is its owner's alone; the picture is the run's record.
constexpr QFile::Permissions cPermissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
const char* const cLeftWriting = "a picture is still being written at the end, left to finish by itself:";

// The pools of savers that ended with a job hung in a write: kept, not
// deleted (that would wait for the write), and known for as long as the
// process runs.
std::vector<QThreadPool*>& leftWriting()
{
    static std::vector<QThreadPool*> pools;
    return pools;
}
} // namespace

tcFrameSaver::tcFrameSaver(QObject* parent)
    : QObject(parent),
      shared(std::make_shared<tsShared>()),
      worker(new QThreadPool)
{
    shared->owner = this;
    // One thread: jobs finish in the order they were asked for.
    worker->setMaxThreadCount(1);
}

tcFrameSaver::~tcFrameSaver()
{
    {
        QMutexLocker locked(&shared->ownerLock);
        shared->owner = nullptr;
    }
    worker->clear();
    if (worker->waitForDone(cEndMs)) {
        delete worker;
        return;
    }
    qWarning().noquote() << cLeftWriting << lastAsked;
    leftWriting().push_back(worker);
}

void tcFrameSaver::tsShared::tell(const std::function<void(tcFrameSaver*)>& call)
{
    QMutexLocker locked(&ownerLock);
    if (!owner)
        return;
    tcFrameSaver* const to = owner;
    // Posted under the lock: the owner cannot end in between, and its end
    // drops what it was posted.
    QMetaObject::invokeMethod(to, [to, call] { call(to); }, Qt::QueuedConnection);
}

quint64 tcFrameSaver::save(tMaker make, const QString& fileName)
{
    const tcJob job{++lastAsked, std::move(make), fileName};
    start(job);
    return job.number;
}

void tcFrameSaver::start(const tcJob& job)
{
    worker->start(QRunnable::create([shared = shared, job] {
        const QImage picture = job.make ? job.make() : QImage();
        shared->tell([number = job.number, picture](tcFrameSaver* saver) { saver->report(number, picture); });
        const bool written = !picture.isNull() && shared->writeOwn(picture, job.fileName);
        shared->tell([number = job.number, name = job.fileName, written](tcFrameSaver* saver) {
            saver->finish(number, name, written);
        });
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

bool tcFrameSaver::tsShared::writeOwn(const QImage& picture, const QString& fileName)
{
    QMutexLocker locked(&ownFilesLock);
    const bool written = writePng(picture, fileName, ownFiles.contains(fileName));
    if (written)
        ownFiles.insert(fileName);
    return written;
}

bool tcFrameSaver::writePng(const QImage& picture, const QString& fileName, bool mayReplace)
{
    // Ours already: written beside it and renamed over it when complete, in
    // one step, so the file is never missing on the way.
    if (mayReplace) {
        QSaveFile file(fileName);
        if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, cImageFormat, cPngQuality))
            return false;
        file.setPermissions(cPermissions);
        return file.commit();
    }
    // Beside the final name, so the rename stays on one file system.
    QTemporaryFile file(fileName + cTemporarySuffix);
    if (!file.open() || !picture.save(&file, cImageFormat, cPngQuality) || !file.flush())
        return false;
    file.setPermissions(cPermissions);
    file.close();
    // A rename that does not replace: the name may be another run's.
    if (!QFile::rename(file.fileName(), fileName))
        return false;
    file.setAutoRemove(false);
    return true;
}
