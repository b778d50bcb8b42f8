#pragma once
// Another station on the same settings store: the wearstation helper, a
// process of its own that uses the panel's wear counter.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace session {

class OtherStation
{
public:
    explicit OtherStation(const QString& store) : store(store) {}
    ~OtherStation()
    {
        if (process.state() != QProcess::NotRunning) {
            process.closeWriteChannel();
            if (!process.waitForFinished(cWaitMs))
                process.kill();
            process.waitForFinished(cWaitMs);
        }
    }

    // Returns once the station holds the wear lock.
    bool hold()
    {
        start({cHold});
        while (!process.canReadLine())
            if (!process.waitForReadyRead(cWaitMs))
                return false;
        return process.readLine().trimmed() == cLocked;
    }

    // Lets go of the lock; true once the station has ended well.
    bool release()
    {
        process.write("\n");
        process.closeWriteChannel();
        return finished();
    }

    void startCounting(int runs, const QString& mainBoard, const QString& daughterCard)
    {
        start({cCount, QString::number(runs), mainBoard, daughterCard});
    }

    // True once the station has ended well; output() says what it did.
    bool finished()
    {
        if (!process.waitForFinished(cWaitMs))
            return false;
        out += QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    bool count(int runs, const QString& mainBoard, const QString& daughterCard)
    {
        startCounting(runs, mainBoard, daughterCard);
        return finished();
    }

    qint64 processId() const { return process.processId(); }
    QString output() const { return out; }

    // The name the station's lock file gives its application.
    static QString application() { return "wearstation"; }
    // The store to give for a store that is not a file.
    static QString storeWithoutFile() { return "-"; }

private:
    static constexpr int cWaitMs = 120000;
    static constexpr const char* cHold = "hold";
    static constexpr const char* cCount = "count";
    static constexpr const char* cLocked = "locked";

    void start(const QStringList& args)
    {
        process.start(qEnvironmentVariable("FIXTURE_BIN_DIR") + "/" + application(), QStringList{store} + args);
    }

    QString store;
    QProcess process;
    QString out;
};

} // namespace session
