// A run's records taken to a chosen point by a process of their own, which
// then waits to be killed; or a start after such a run, which records what
// the killed process left. Used by the recovery suite. The run fails its
// second step, or passes it when `pass` is given. At `summary-noted` it waits
// for a line on its input, then appends its summary line and waits at
// `after-summary`.
//   runcrashhelper run <log folder> <journal folder> <database> <point> [pass]
//   runcrashhelper start <journal folder> <database>
#include "samplerecord.h"
#include "tcresultsstore.h"
#include "tcrunjournal.h"
#include "tcrunrecorder.h"
#include <QCoreApplication>
#include <QTextStream>
#include <QThread>
#include <cstdio>
#include <cstdlib>

namespace {
const char* const cUsage = "usage: runcrashhelper run <log folder> <journal folder> <database> <point> [pass]\n"
                           "       runcrashhelper start <journal folder> <database>\n";
const QStringList cPoints = {"before-first-step", "mid-step",       "mid-verdict-write", "after-verdict",
                             "after-log-rewrite", "summary-noted",  "after-summary",     "after-database",
                             "complete"};
const char* const cPassArgument = "pass";

// Says where it is and waits for the kill; never returns.
[[noreturn]] void waitAt(const QString& point)
{
    std::printf("at %s\n", qPrintable(point));
    std::fflush(stdout);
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
    if (!cPoints.contains(point) || (args.size() > 4 && args.at(4) != cPassArgument))
        return 2;
    const bool passes = args.size() > 4;
    // Inside the journal's writes: the verdict's cut midway, or the summary
    // line's noted and not yet appended.
    tcRunJournal::setWriteHook([point](const QString& event, bool done) {
        if (point == "mid-verdict-write" && event == "finish" && !done)
            waitAt(point);
        if (point == "summary-noted" && event == "summary" && done)
            pauseAt(point);
    });
    tcRunRecorder recorder;
    recorder.setJournalFolder(args.at(1));
    recorder.begin(sampleRecord(args.at(0)));
    recorder.setInsertions(3, 4);
    recorder.appendStatus("Beginning USB 3 Interface Board test\n");
    reach("before-first-step", point);
    recorder.appendStatus("| Power On\n----> Pass\n");
    recorder.addStep("Power On", ePass, 12);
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
    if (mode == "run" && (args.size() == 4 || args.size() == 5))
        return run(args);
    if (mode == "start" && args.size() == 2)
        return start(args);
    std::fputs(cUsage, stderr);
    return 2;
}
