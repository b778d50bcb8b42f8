#include "tcframesaver.h"
#include <QDebug>
#include <QMetaObject>
#include <QSaveFile>

namespace {
const char* const cImageFormat = "PNG";
// zlib's strongest compression: the run's frame files have always been
// written this way, and their bytes stay the same.
constexpr int cPngQuality = 0;
const char* const cSaved = "Saved: ";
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
        const bool written = !picture.isNull() && writePng(picture, job.fileName);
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

bool tcFrameSaver::writePng(const QImage& picture, const QString& fileName)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Not committed, the temporary file is removed with `file`.
    return picture.save(&file, cImageFormat, cPngQuality) && file.commit();
}
