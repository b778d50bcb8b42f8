#pragma once
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <functional>
#include <memory>

// Writes the run's pictures (the captured frame, a mismatch picture) as PNG
// files on a worker thread, so that a 2560 x 2160 frame's conversion and its
// slow, strongly compressed save never stall the GUI thread.
//
// Jobs run one at a time, in the order they were asked for, so a later
// picture for the same file always lands last. Each file is written under a
// temporary name and renamed when complete: a cancel or a crash mid-save
// leaves no half-written file under the final name. The rename never takes
// the place of a file this saver did not write: a name another run's
// picture has is left to it, and the job writes nothing. A later picture
// for a file this saver wrote is renamed over it, in one step: the file is
// never missing.
//
// Everything but the jobs themselves lives on the thread that owns the saver.
class tcFrameSaver : public QObject
{
    Q_OBJECT
public:
    // Makes the picture to write; runs on the worker thread. A null picture
    // writes nothing.
    using tMaker = std::function<QImage()>;

    explicit tcFrameSaver(QObject* parent = nullptr);
    // Waits for the job under way, up to cEndMs; jobs not yet started are
    // dropped. A job still writing then (a hung network share) is left to
    // end by itself, telling no one.
    ~tcFrameSaver() override;

    static constexpr int cEndMs = 3000;

    // Queues a job; returns its number (increasing from 1).
    quint64 save(tMaker make, const QString& fileName);
    // The number of the last job asked for (0: none yet).
    quint64 lastJob() const { return lastAsked; }
    // Jobs end in the order of their numbers.
    bool isDone(quint64 job) const { return lastFinished >= job; }
    // A job is queued or running.
    bool isBusy() const { return lastFinished < lastAsked; }

    // Writes the picture as the run's files are written: PNG, quality 0,
    // through a temporary name. A file of that name is replaced only when
    // `mayReplace`. Returns false when nothing was written.
    static bool writePng(const QImage& picture, const QString& fileName, bool mayReplace = false);

signals:
    // The job's picture exists (or is null: nothing will be written).
    void pictureMade(quint64 job, const QImage& picture);
    // The job is over; `written` is false when no file was written.
    void finished(quint64 job, const QString& fileName, bool written);

private:
    struct tcJob
    {
        quint64 number;
        tMaker make;
        QString fileName;
    };
    // What the jobs reach: it outlives a saver that ended while a job was
    // still writing.
    struct tsShared
    {
        QMutex ownerLock;
        tcFrameSaver* owner = nullptr;
        QMutex ownFilesLock;
        QSet<QString> ownFiles;

        // Runs `call` on the owner's thread, unless the owner has ended.
        void tell(const std::function<void(tcFrameSaver*)>& call);
        // Writes a job's picture; a later picture for a file this saver
        // wrote replaces it. Runs on the worker thread.
        bool writeOwn(const QImage& picture, const QString& fileName);
    };
    void start(const tcJob& job);
    void report(quint64 job, const QImage& picture);
    void finish(quint64 job, const QString& fileName, bool written);

    std::shared_ptr<tsShared> shared;
    // Not a member by value: its destructor would wait for a hung job.
    QThreadPool* worker;
    quint64 lastAsked = 0;
    quint64 lastFinished = 0;
};
