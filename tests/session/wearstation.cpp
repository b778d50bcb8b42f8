// A second station on the same settings store, for the wear suites. It uses
// the panel's own wear counter, in a process of its own:
//   wearstation STORE hold
//     takes the wear lock, prints "locked" and keeps the lock until a line
//     (or the end) comes on its standard input;
//   wearstation STORE count RUNS MAIN DAUGHTER
//     counts RUNS runs' insertions of these fixture boards, one after the
//     other; a count that finds the lock taken is tried again, as an
//     operator would. Prints "counted N busy B" and fails unless all RUNS
//     were counted.
// STORE is the settings file, or "-" for a store that is not a file (as a
// registry is): its lock is then in the application's data folder, under
// the tests' paths, which a test shares by running as this application.
#include "controller/tcwearcounter.h"
#include "steps/tcteststep.h"
#include "tcsettings.h"
#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTextStream>
#include <QThread>

namespace {
const char* const cName = "wearstation";
const char* const cUsage = "usage: wearstation STORE hold | wearstation STORE count RUNS MAIN DAUGHTER\n";
const char* const cLocked = "locked";
const char* const cHold = "hold";
const char* const cCount = "count";
const char* const cNoFile = "-";
// A station that keeps finding the lock taken this often is stuck, not busy.
constexpr int cMostBusy = 20;

int hold()
{
    const tcWearCounter::tcLock lock;
    if (!lock.isLocked()) {
        QTextStream(stderr) << "the wear lock could not be had\n";
        return 3;
    }
    QTextStream(stdout) << cLocked << Qt::endl;
    QFile in;
    if (in.open(stdin, QIODevice::ReadOnly))
        in.readLine();
    return 0;
}

int count(int runs, const QString& mainBoard, const QString& daughterCard)
{
    tcWearCounter counter;
    int counted = 0;
    int busy = 0;
    while (counted < runs && busy <= cMostBusy) {
        const tcWearCounter::tsCounted result =
            counter.countInsertion({mainBoard, 0}, {daughterCard, 0}, daughterCard.toInt());
        if (result.outcome == tcWearCounter::eWorn)
            break;
        if (result.outcome == tcWearCounter::eBusy) {
            ++busy;
            continue;
        }
        ++counted;
        // A run takes a while: the other station gets its turn in between.
        QThread::msleep(tcTestStep::cSliceMs);
    }
    QTextStream(stdout) << "counted " << counted << " busy " << busy << Qt::endl;
    return counted == runs ? 0 : 1;
}

void useStore(const QString& store)
{
    if (store == cNoFile)
        tcSettings::setStoreWithoutFile();
    else
        tcSettings::setStoreFile(store);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(cName);
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(2) == cHold) {
        useStore(args.at(1));
        return hold();
    }
    if (args.size() == 6 && args.at(2) == cCount) {
        useStore(args.at(1));
        return count(args.at(3).toInt(), args.at(4), args.at(5));
    }
    QTextStream(stderr) << cUsage;
    return 2;
}
