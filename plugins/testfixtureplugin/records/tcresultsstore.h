#pragma once
#include "tcrunrecord.h"
#include <QString>

// The station's own results database: one SQLite file that keeps every run
// and is, at the same time, the outbox of the forwarder. Used on one thread.
class tcResultsStore
{
public:
    enum teOutcome {
        eStored,      // the run is in the file
        eStoredAnew,  // the file was damaged: moved aside, run stored in a new one
        eDiskFull,    // nothing stored: the disk is full
        eFailed       // nothing stored, for another reason (see lastError)
    };

    explicit tcResultsStore(const QString& fileName);
    ~tcResultsStore();
    tcResultsStore(const tcResultsStore&) = delete;
    tcResultsStore& operator=(const tcResultsStore&) = delete;

    teOutcome store(const tcRunRecord& record);

    QString fileName() const { return file; }
    QString lastError() const { return error; }
    // Where a damaged file went, after eStoredAnew, and how many runs not
    // yet sent it holds (-1: it could not be read). They are offered again
    // at the forwarder's next start.
    QString movedAsideTo() const { return asideFile; }
    int unsentInMovedAside() const { return asideUnsent; }

    // A damaged file's new name: its name, this, and the time.
    static const char* const cAsideInfix;

    // Opens a connection to `fileName` under `connectionName`, made ready for
    // use (schema, journal). The caller removes it. Shared with the forwarder.
    static bool openDatabase(const QString& fileName, const QString& connectionName, QString* error,
                             int* nativeCode = nullptr);
    // SQLite's primary result code of an error text's native code.
    static int primaryCode(const QString& nativeCode);

private:
    bool open();
    void close();
    bool write(const tcRunRecord& record);
    bool moveAside();

    QString file;
    QString connection;
    QString error;
    QString asideFile;
    int asideUnsent = 0;
    int lastCode = 0;
    bool isOpen = false;
};
