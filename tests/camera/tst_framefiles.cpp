// The run's picture files without a panel: the background frame saver and
// the mismatch picture, written to and read back from real PNG files.
#include "common/testenv.h"
#include "frames/tcframesaver.h"
#include "steps/tcimagediff.h"
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <memory>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Upper bound for every wait on the saver.
constexpr int cWaitMs = 30000;
// The colour the mismatch picture uses for each differing pixel.
const QRgb cRed = qRgb(255, 0, 0);

// A grey diagonal ramp, like the reference, of any size.
QImage ramp(int width, int height)
{
    // Each level is (x + y) % 256. (10, 20) is 30, and in a 64 x 48 image the top value, at (63,
    // 47), is 110, so nothing wraps.
    QImage image(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.scanLine(y)[x] = uchar((x + y) % 256);
    }
    return image;
}

// Takes the image by value, and writing through scanLine detaches it, so the caller's copy is left
// as it was. Bounds are inclusive: QRect(10, 20, 3, 2) sets x 10 to 12 and y 20 to 21, 6 pixels.
QImage withBlock(QImage image, const QRect& block, int level)
{
    for (int y = block.top(); y <= block.bottom(); ++y) {
        for (int x = block.left(); x <= block.right(); ++x)
            image.scanLine(y)[x] = uchar(level);
    }
    return image;
}

// A missing or unreadable file gives an empty array.
QByteArray fileBytes(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Polls isDone while events are processed, and returns false after cWaitMs.
bool waitDone(const tcFrameSaver& saver, quint64 job)
{
    return QTest::qWaitFor([&] { return saver.isDone(job); }, cWaitMs);
}
} // namespace

class tst_FrameFiles : public QObject
{
    Q_OBJECT
private slots:
    void diff_data();
    void diff();
    void diffPictureReadBack();
    void savedBytesAsADirectSave();
    void laterJobLandsLast();
    void nullPictureWritesNothing();
    void unwritableFolder();
    void fileNeverSeenHalfWritten();
    void replacedInOneStep();
    void endWithAHungWrite();
};

void tst_FrameFiles::diff_data()
{
    QTest::addColumn<QImage>("reference");
    QTest::addColumn<QImage>("captured");
    QTest::addColumn<int>("count");
    QTest::addColumn<QRect>("bounds");

    const QImage ref = ramp(64, 48);
    QTest::newRow("same") << ref << ref << 0 << QRect();
    // 3 x 2 = 6 pixels, and the block itself is the bounding box.
    QTest::newRow("a 3 x 2 block") << ref << withBlock(ref, QRect(10, 20, 3, 2), 255) << 6 << QRect(10, 20, 3, 2);
    QTest::newRow("one pixel in a corner") << ref << withBlock(ref, QRect(63, 47, 1, 1), 0) << 1
                                           << QRect(63, 47, 1, 1);
    // The same greys in another format: the diff compares grey levels, so nothing differs.
    QTest::newRow("same greys, other format")
        << ref << ref.convertToFormat(QImage::Format_RGB32) << 0 << QRect();
    // 60 of 64 columns: the 4 missing columns over 48 rows make 192 pixels, with the box at x 60
    // to 63.
    QTest::newRow("captured narrower: the missing columns differ")
        << ref << ref.copy(0, 0, 60, 48) << 4 * 48 << QRect(60, 0, 4, 48);
    // ramp(64, 50) matches the reference wherever both exist; the 2 extra rows of 64 make 128
    // pixels.
    QTest::newRow("captured taller: the extra rows differ")
        << ref << ramp(64, 50) << 2 * 64 << QRect(0, 48, 64, 2);
}

void tst_FrameFiles::diff()
{
    QFETCH(QImage, reference);
    QFETCH(QImage, captured);
    QFETCH(int, count);
    QFETCH(QRect, bounds);

    const tcImageDiff diff(reference, captured);
    QCOMPARE(diff.count(), count);
    QCOMPARE(diff.bounds(), bounds);
    const QImage picture = diff.picture();
    // The picture covers both images: a 64 x 48 reference and a 64 x 50 capture give 64 x 50.
    QCOMPARE(picture.size(), reference.size().expandedTo(captured.size()));
    int red = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb shown = picture.pixel(x, y);
            if (shown == cRed) {
                ++red;
                // Every red pixel lies inside the box, and together with the count check below,
                // every differing pixel is red.
                QVERIFY2(bounds.contains(x, y), qPrintable(QString("red outside the box at %1, %2").arg(x).arg(y)));
            } else if (reference.rect().contains(x, y)) {
                // Other pixels inside the reference show its grey in all three channels; pixels
                // outside the reference are not checked.
                QCOMPARE(shown, qRgb(qGray(reference.pixel(x, y)), qGray(reference.pixel(x, y)),
                                     qGray(reference.pixel(x, y))));
            }
        }
    }
    QCOMPARE(red, count);
}

// The picture as the image check leaves it: a file beside the frame.
void tst_FrameFiles::diffPictureReadBack()
{
    TestEnv env;
    const QImage ref = ramp(200, 100);
    const QRect block(150, 40, 4, 3);
    const tcImageDiff diff(ref, withBlock(ref, block, 7));
    // A 4 x 3 block gives 12 pixels, at x 150 to 153 and y 40 to 42.
    QCOMPARE(diff.summary(), QString("Frame differs from the reference in 12 pixels, bounding box x 150 to 153, "
                                     "y 40 to 42"));
    // The picture's name is the frame's base name with "-diff.png" added.
    const QString name = tcImageDiff::fileNameFor(env.path("USB3-57-2026-12-04-16-39-15"));
    QCOMPARE(name, env.path("USB3-57-2026-12-04-16-39-15-diff.png"));
    // Written with the saver's static PNG writer and then read back from disk.
    QVERIFY(tcFrameSaver::writePng(diff.picture(), name));

    const QImage read(name);
    QVERIFY(!read.isNull());
    QCOMPARE(read.size(), ref.size());
    for (int y = 0; y < read.height(); ++y) {
        for (int x = 0; x < read.width(); ++x) {
            const int level = qGray(ref.pixel(x, y));
            // After the round trip through the file, red stays red and every other pixel is the
            // reference's grey.
            QCOMPARE(read.pixel(x, y), block.contains(x, y) ? cRed : qRgb(level, level, level));
        }
    }
}

// The frame's file holds the same bytes as when it was saved directly.
void tst_FrameFiles::savedBytesAsADirectSave()
{
    TestEnv env;
    const QImage frame = ramp(640, 480);
    const QString direct = env.path("direct.png");
    QVERIFY(frame.save(direct, "PNG", 0));

    tcFrameSaver saver;
    QSignalSpy finished(&saver, &tcFrameSaver::finished);
    // The given function makes the picture on the saver's side; the returned job number is what
    // isDone and waitDone take.
    const quint64 job = saver.save([frame] { return frame; }, env.path("frame.png"));
    // The saver reports busy at once: save returns before the job is done.
    QVERIFY(saver.isBusy());
    QVERIFY(waitDone(saver, job));
    QVERIFY(!saver.isBusy());
    QCOMPARE(finished.count(), 1);
    // finished's third argument is true for a written file; the null-picture and unwritable cases
    // below give false.
    QCOMPARE(finished.at(0).at(2).toBool(), true);
    QCOMPARE(fileBytes(env.path("frame.png")), fileBytes(direct));
    // Nothing but the file itself is left in the folder.
    QCOMPARE(QDir(env.path("")).entryList({"frame*"}, QDir::Files), QStringList{"frame.png"});
}

void tst_FrameFiles::laterJobLandsLast()
{
    TestEnv env;
    const QString name = env.path("frame.png");
    const QImage first = ramp(800, 600);
    const QImage second = withBlock(first, QRect(0, 0, 8, 8), 200);
    tcFrameSaver saver;
    QVector<quint64> made;
    // Records job numbers in the order the pictures are made.
    connect(&saver, &tcFrameSaver::pictureMade, this, [&made](quint64 job, const QImage&) { made << job; });
    const quint64 a = saver.save([first] { return first; }, name);
    const quint64 b = saver.save([second] { return second; }, name);
    // Job numbers grow with each save.
    QVERIFY(b > a);
    QVERIFY(waitDone(saver, b));
    // Jobs run in the order given, so the second picture lands last and the file holds it.
    QCOMPARE(made, (QVector<quint64>{a, b}));
    QCOMPARE(QImage(name), second);
}

void tst_FrameFiles::nullPictureWritesNothing()
{
    TestEnv env;
    tcFrameSaver saver;
    QSignalSpy made(&saver, &tcFrameSaver::pictureMade);
    QSignalSpy finished(&saver, &tcFrameSaver::finished);
    const quint64 job = saver.save([] { return QImage(); }, env.path("frame.png"));
    QVERIFY(waitDone(saver, job));
    QCOMPARE(made.count(), 1);
    // pictureMade still fires, carrying a null image.
    QVERIFY(made.at(0).at(1).value<QImage>().isNull());
    QCOMPARE(finished.at(0).at(2).toBool(), false);
    // A null picture leaves no file whose name starts with "frame".
    QVERIFY(QDir(env.path("")).entryList({"frame*"}, QDir::Files).isEmpty());
}

void tst_FrameFiles::unwritableFolder()
{
    TestEnv env;
    tcFrameSaver saver;
    QSignalSpy finished(&saver, &tcFrameSaver::finished);
    const QImage frame = ramp(16, 16);
    // The folder "missing" does not exist, and the saver does not create it.
    const quint64 job = saver.save([frame] { return frame; }, env.path("missing/frame.png"));
    QVERIFY(waitDone(saver, job));
    QCOMPARE(finished.at(0).at(2).toBool(), false);
    QVERIFY(!QFile::exists(env.path("missing/frame.png")));
}

// A reader that looks while a large frame is being written finds either
// nothing or the whole picture, never a part of it.
void tst_FrameFiles::fileNeverSeenHalfWritten()
{
    TestEnv env;
    const QString name = env.path("frame.png");
    // Full frame size, so the write takes long enough to be watched; the noise keeps PNG from
    // shrinking it much.
    QImage noise(2560, 2160, QImage::Format_Grayscale8);
    quint32 seed = 1;
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x) {
            // A linear congruential sequence from a fixed seed, so each run builds the same
            // picture; each pixel takes the top byte.
            seed = seed * 1664525u + 1013904223u;
            noise.scanLine(y)[x] = uchar(seed >> 24);
        }
    }
    tcFrameSaver saver;
    const quint64 job = saver.save([noise] { return noise; }, name);
    QElapsedTimer waited;
    waited.start();
    // Checks every millisecond until the job is done; any file seen in the meantime must already
    // decode to the whole picture.
    while (!saver.isDone(job)) {
        QVERIFY2(waited.elapsed() < cWaitMs, "the save never finished");
        QTest::qWait(1);
        if (QFile::exists(name))
            QCOMPARE(QImage(name), noise);
    }
    QCOMPARE(QImage(name), noise);
}

// A later picture for the same file takes the old one's place in one
// step: the name is never removed on the way, so a kill in between cannot
// lose the picture.
void tst_FrameFiles::replacedInOneStep()
{
    TestEnv env;
    const QString name = env.path("frame.png");
    const QImage first = ramp(64, 48);
    const QImage second = withBlock(first, QRect(0, 0, 8, 8), 200);
    tcFrameSaver saver;
    QVERIFY(waitDone(saver, saver.save([first] { return first; }, name)));
    QCOMPARE(QImage(name), first);

    // Non-blocking, so read fails once every event is drained and the loop below ends.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    // Watches the folder for removals and for files moved into it.
    QVERIFY(inotify_add_watch(watch, QFile::encodeName(env.path("")).constData(), IN_DELETE | IN_MOVED_TO) >= 0);
    QVERIFY(waitDone(saver, saver.save([second] { return second; }, name)));
    QCOMPARE(QImage(name), second);
    QStringList deleted;
    QStringList movedTo;
    // Aligned for the inotify_event headers read into it.
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            // An event carries a name only when len is non-zero.
            const QString file = event->len ? QFile::decodeName(event->name) : QString();
            (event->mask & IN_DELETE ? deleted : movedTo) << file;
            // Each event takes its header plus len bytes of name.
            at += sizeof(inotify_event) + event->len;
        }
    }
    close(watch);
    // One move onto frame.png and no removal: the new file replaced the old one in a single
    // rename.
    QCOMPARE(movedTo, QStringList{"frame.png"});
    QCOMPARE(deleted, QStringList());
}

// A job that hangs on its storage (here a FIFO nobody reads: a real
// blocked open) does not hang the saver's end: it returns, and the job,
// once free, reports to no one.
void tst_FrameFiles::endWithAHungWrite()
{
    TestEnv env;
    const QByteArray fifo = QFile::encodeName(env.path("share.fifo"));
    // Opening a FIFO write-only blocks until some reader opens it, and that is what hangs the
    // first job.
    QVERIFY(mkfifo(fifo.constData(), 0600) == 0);
    // Shared, so the job's function and the rescue thread keep the semaphores alive however long
    // either runs.
    auto started = std::make_shared<QSemaphore>();
    auto ended = std::make_shared<QSemaphore>();
    const QImage frame = ramp(16, 16);
    // Frees the job should the end wait for it after all: the test then
    // fails instead of hanging.
    auto endReturned = std::make_shared<QSemaphore>();
    // Waits up to cWaitMs for the saver's end to return. If it never does, it opens a reader so
    // the job's open returns, waits for the job to end, and gives that signal back for the test's
    // own check.
    const std::unique_ptr<QThread> rescue(QThread::create([fifo, endReturned, ended] {
        if (endReturned->tryAcquire(1, cWaitMs))
            return;
        const int reader = open(fifo.constData(), O_RDONLY | O_NONBLOCK);
        ended->tryAcquire(1, cWaitMs);
        ended->release();
        if (reader >= 0)
            close(reader);
    }));
    rescue->start();
    // Joins the rescue thread on every way out of the test, including a failed QVERIFY.
    const auto rescueEnds = qScopeGuard([&] {
        endReturned->release();
        rescue->wait();
    });
    QElapsedTimer clock;
    {
        // In its own block, so the saver ends at the closing brace while the first job is still
        // stuck in open.
        tcFrameSaver saver;
        QSignalSpy finished(&saver, &tcFrameSaver::finished);
        saver.save(
            [fifo, started, ended, frame] {
                started->release();
                const int hung = open(fifo.constData(), O_WRONLY);
                if (hung >= 0)
                    close(hung);
                ended->release();
                return frame;
            },
            env.path("frame.png"));
        // Queued behind the hung job, and expected never to run.
        saver.save([frame] { return frame; }, env.path("never.png"));
        // The clock starts only once the first job is really inside its function.
        QVERIFY(started->tryAcquire(1, cWaitMs));
        clock.start();
    }
    // Tells the rescue thread that the end has returned, so it does nothing.
    endReturned->release();
    // Returns at all: the bound is far above the saver's deadline.
    QVERIFY2(clock.elapsed() < cWaitMs, qPrintable(QString("ended in %1 ms").arg(clock.elapsed())));
    // The job goes on when its storage answers, and writes its file.
    const int reader = open(fifo.constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    QVERIFY(ended->tryAcquire(1, cWaitMs));
    close(reader);
    // The job writes its file after the saver has already ended.
    QVERIFY(QTest::qWaitFor([&] { return QFile::exists(env.path("frame.png")); }, cWaitMs));
    QCOMPARE(QImage(env.path("frame.png")), frame);
    // The job not yet started when the saver ended was dropped.
    QVERIFY(!QFile::exists(env.path("never.png")));
}

QTEST_MAIN(tst_FrameFiles)
#include "tst_framefiles.moc"
