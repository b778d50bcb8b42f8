// A run's records taken to a chosen point by a process of their own, which
// then waits to be killed; or a start after such a run, which records what
// the killed process left. Used by the recovery suite. The run fails its
// second step, or passes it when `pass` is given; `fixture=N` puts it on
// another fixture, whose two boards have serial number N; with `exit` it
// ends at its point instead of waiting (for a run under a tracer). At `summary-noted`
// it waits for a line on its input, then appends its summary line and waits
// at `after-summary`. With `stop-at=K` it ends abruptly (as a kill does) at the
// K-th moment of its records' writes (before and after each journal event,
// each moment of the export's write) and exits with 9. `measure` gives it a
// trace and two measurements.
//   runcrashhelper run <log folder> <journal folder> <database> <point> [pass] [fixture=N] [exit] [stop-at=K]
//                      [measure]
//   runcrashhelper start <journal folder> <database> [stop-at=K]
// A start with `stop-at=K` ends abruptly (as a kill does) before its K-th
// write to a run's records (a journal note, a status log's closing, a
// summary line, a database row) and exits with 9.
#include "samplerecord.h"
#include "tcresultsstore.h"
#include "tcrunexport.h"
#include "tcrunjournal.h"
#include "tcrunrecorder.h"
#include "tcrunrecovery.h"
#include <QCoreApplication>
#include <QTextStream>
#include <QThread>
#include <cstdio>
#include <cstdlib>

namespace {
const char* const cUsage = "usage: runcrashhelper run <log folder> <journal folder> <database> <point> [pass] "
                           "[fixture=N] [exit]\n"
                           "       runcrashhelper start <journal folder> <database> [stop-at=K]\n";
const char* const cStopArgument = "stop-at=";
constexpr int cStoppedExit = 9;
const QStringList cPoints = {"before-first-step",
                             "mid-step",
                             "mid-verdict-write",
                             "after-verdict",
                             "after-log-rewrite",
                             "summary-noted",
                             "after-summary",
                             tcRunExport::cTemporaryMade,
                             tcRunExport::cTemporaryWritten,
                             tcRunExport::cTemporarySynced,
                             tcRunExport::cRenamed,
                             tcRunExport::cFolderSynced,
                             "after-export",
                             "after-database",
                             "complete"};
const char* const cPassArgument = "pass";
const char* const cFixtureArgument = "fixture=";
const char* const cExitArgument = "exit";
const char* const cMeasureArgument = "measure";
bool exitAtPoint = false;

// Says where it is and waits for the kill (or ends); never returns.
[[noreturn]] void waitAt(const QString& point)
{
    std::printf("at %s\n", qPrintable(point));
    std::fflush(stdout);
    if (exitAtPoint)
        std::_Exit(0);
    for (;;)
        QThread::sleep(60);
}

void reach(const QString& point, const QString& wanted)
{
    if (point == wanted)
        waitAt(point);
}

// Says where it is and waits for a line on its input.
void pauseAt(const QString& point)
{
    std::printf("at %s\n", qPrintable(point));
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        std::exit(4);
}

int run(const QStringList& args)
{
    const QString point = args.at(3);
    bool passes = false;
    int fixture = 0;
    int stopAt = 0;
    bool measures = false;
    for (const QString& option : args.mid(4)) {
        if (option == cPassArgument)
            passes = true;
        else if (option.startsWith(cStopArgument))
            stopAt = option.mid(int(qstrlen(cStopArgument))).toInt();
        else if (option == cMeasureArgument)
            measures = true;
        else if (option.startsWith(cFixtureArgument))
            fixture = option.mid(int(qstrlen(cFixtureArgument))).toInt();
        else if (option == cExitArgument)
            exitAtPoint = true;
        else
            return 2;
    }
    if (!cPoints.contains(point))
        return 2;
    // Inside the journal's writes: the verdict's cut midway, or the summary
    // line's noted and not yet appended.
    static int moments = 0;
    const auto moment = [stopAt] {
        if (++moments == stopAt)
            std::_Exit(cStoppedExit);
    };
    tcRunExport::setWriteHook([point, moment](const QString& reached) {
        moment();
        reach(reached, point);
    });
    tcRunJournal::setWriteHook([point, moment](const QString& event, bool done) {
        moment();
        if (point == "mid-verdict-write" && event == "finish" && !done)
            waitAt(point);
        if (point == "summary-noted" && event == "summary" && done)
            pauseAt(point);
    });
    tcRunRecorder recorder;
    // What the operator would be told, one line each.
    QObject::connect(&recorder, &tcRunRecorder::recordNotice, [](const QString& text) {
        std::printf("notice: %s\n", qPrintable(text));
    });
    QObject::connect(&recorder, &tcRunRecorder::writeFailed, [](const QString& text) {
        std::printf("failed: %s\n", qPrintable(text));
    });
    recorder.setJournalFolder(args.at(1));
    tcRunRecord record = sampleRecord(args.at(0));
    record.session.daughterCardSerial = fixture;
    record.session.mainBoardSerial = fixture;
    if (measures) {
        record.trace = {"1.4.0", "0123abc", QString(64, 'a'), QString(), "simulation"};
        record.session.stationName = "Bench A";
    }
    recorder.begin(record);
    recorder.setInsertions(3, 4);
    recorder.appendStatus("Beginning USB 3 Interface Board test\n");
    reach("before-first-step", point);
    recorder.appendStatus("| Power On\n----> Pass\n");
    recorder.addStep("Power On", ePass, 12);
    if (measures) {
        recorder.addMeasurement({1, "VDD_3V3", 3.312, "V", 3.135, 3.465, "pass", "station"});
        recorder.addMeasurement({2, "TEMP_CPU", -1.5e-3, "", std::nullopt, std::nullopt, "none", ""});
    }
    recorder.appendStatus("| Status LED\n");
    recorder.appendConsole("login: ");
    reach("mid-step", point);
    if (!passes)
        recorder.addFailure("ERR260-1 Status LED off");
    recorder.addStep("Status LED", passes ? ePass : eFail, 7);
    recorder.appendConsole("Test script version: 12\n");
    recorder.finish(passes);
    reach("after-verdict", point);
    recorder.writeLogFiles("the status pane\n");
    reach("after-log-rewrite", point);
    recorder.writeSummaryRecord(passes);
    if (point == "summary-noted")
        waitAt("after-summary");
    reach("after-summary", point);
    recorder.writeExport();
    reach("after-export", point);
    if (point == "after-database") {
        // The database has the run; the recorder has not yet heard so.
        tcResultsStore store(args.at(2));
        if (store.store(recorder.record()) != tcResultsStore::eStored)
            return 3;
        waitAt(point);
    }
    recorder.storeResults(args.at(2), tcResultsServer());
    waitAt(point);
}

int start(const QStringList& args)
{
    const int stopAt = args.size() > 2 && args.at(2).startsWith(cStopArgument)
                           ? args.at(2).mid(int(qstrlen(cStopArgument))).toInt()
                           : 0;
    static int writes = 0;
    const auto count = [stopAt] {
        if (++writes == stopAt)
            std::_Exit(cStoppedExit);
    };
    tcRunJournal::setWriteHook([count](const QString&, bool done) {
        if (!done)
            count();
    });
    tcRunRecovery::setStepHook([count](const QString&) { count(); });
    tcRunExport::setWriteHook([count](const QString&) { count(); });
    tcRunRecorder recorder;
    std::printf("%d\n", recorder.recoverInterrupted(args.at(0), args.at(1)));
    return 0;
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const QString mode = args.isEmpty() ? QString() : args.takeFirst();
    if (mode == "run" && args.size() >= 4 && args.size() <= 9)
        return run(args);
    if (mode == "start" && (args.size() == 2 || args.size() == 3))
        return start(args);
    std::fputs(cUsage, stderr);
    return 2;
}
