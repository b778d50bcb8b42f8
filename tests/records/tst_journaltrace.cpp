// What a run's journal does on the disk, read from the system calls of a run
// in a process of its own under strace: the journal is made once and only
// appended to, one whole event a write, and the events a later step relies
// on (the start, the verdict, the summary line, a start's notes) are synced
// before that step writes anything else. A kill or a power cut at any moment
// then leaves every event it relied on, and never a journal emptied by a
// rewrite.
#include "common/testenv.h"
#include "tcrunjournal.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

namespace {
constexpr int cProcessWaitMs = 60000;
const char* const cTracedCalls =
    "trace=open,openat,creat,write,pwrite64,writev,fsync,fdatasync,rename,renameat,renameat2,ftruncate,unlink,unlinkat";

QString helper()
{
    return qEnvironmentVariable("FIXTURE_CRASH_HELPER");
}

// One traced call: its name, the file it was on, its arguments as printed.
struct tsCall
{
    QString thread;
    QString name;
    QString path;
    QString args;
    qint64 result = -1;
};

// `strace -y` names each descriptor's file: `7</folder/file>`.
QList<tsCall> readTrace(const QString& file)
{
    static const QRegularExpression line(R"(^(\d+)\s+(\w+)\((.*)\)\s+=\s+(-?\d+))");
    static const QRegularExpression descriptor(R"(^-?\d+<([^>]*)>)");
    // The first string argument, its escapes kept.
    static const QRegularExpression quoted("^[^\"]*\"((?:[^\"\\\\]|\\\\.)*)\"");
    QList<tsCall> calls;
    QFile trace(file);
    if (!trace.open(QIODevice::ReadOnly))
        return calls;
    for (const QByteArray& raw : trace.readAll().split('\n')) {
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(raw));
        if (!m.hasMatch())
            continue;
        tsCall call{m.captured(1), m.captured(2), QString(), m.captured(3), m.captured(4).toLongLong()};
        const QRegularExpressionMatch fd = descriptor.match(call.args);
        const bool byName = call.name.startsWith("open") || call.name == "creat" || call.name.startsWith("rename")
                            || call.name.startsWith("unlink");
        if (byName) {
            // The file named, or for a rename the name it takes.
            QString rest = call.args;
            if (call.name.startsWith("rename"))
                rest = rest.mid(rest.indexOf("\", ") + 3);
            const QRegularExpressionMatch q = quoted.match(rest);
            call.path = q.hasMatch() ? q.captured(1) : QString();
        } else if (fd.hasMatch()) {
            call.path = fd.captured(1);
        }
        calls << call;
    }
    return calls;
}

bool isJournal(const QString& path)
{
    return path.contains("/run-journals/") && path.endsWith(".journal");
}

bool isWrite(const tsCall& call)
{
    return call.name == "write" || call.name == "pwrite64" || call.name == "writev";
}

bool isSync(const tsCall& call)
{
    return call.name == "fsync" || call.name == "fdatasync";
}

// The event a journal write carries (its one "event" field), or what is wrong with it.
QString eventOf(const tsCall& write)
{
    static const QRegularExpression event(R"(\\"event\\":\\"(\w+)\\")");
    QRegularExpressionMatchIterator all = event.globalMatch(write.args);
    QStringList found;
    while (all.hasNext())
        found << all.next().captured(1);
    if (found.size() != 1)
        return "<a write of " + QString::number(found.size()) + " events>";
    static const QRegularExpression endsItsLine("\\\\n\", \\d+$");
    if (!write.args.contains(endsItsLine))
        return "<a write that does not end its line>";
    return found.first();
}
} // namespace

class tst_JournalTrace : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void runAppendsAndSyncsWhatIsReliedOn();
    void startSyncsItsNotesBeforeItsWrites();
    void exportSyncedBeforeItTakesItsName();

private:
    // Runs the crash helper under strace; its calls, empty on failure.
    QList<tsCall> traced(const QStringList& args);
    // For each write of an event in `relied`: a sync of the journal follows
    // it before any other file is written. Empty when it holds.
    static QString checkSynced(const QList<tsCall>& calls, const QStringList& relied);

    std::unique_ptr<TestEnv> env;
    QString logs;
    QString journals;
    QString database;
};

void tst_JournalTrace::initTestCase()
{
    QVERIFY2(QFile::exists(helper()), "FIXTURE_CRASH_HELPER names no program");
    QVERIFY2(!QStandardPaths::findExecutable("strace").isEmpty(), "strace is not installed");
}

void tst_JournalTrace::init()
{
    env = std::make_unique<TestEnv>();
    QVERIFY(env->isValid());
    logs = env->path("logs");
    journals = tcRunJournal::folderUnder(env->path("base"));
    database = env->path("base/results.sqlite");
    QVERIFY(QDir().mkpath(logs));
}

QList<tsCall> tst_JournalTrace::traced(const QStringList& args)
{
    const QString trace = env->path("trace-" + args.first() + ".txt");
    QProcess strace;
    // A leak check stops the process's threads by tracing them, which a
    // traced process cannot: off under the tracer.
    QProcessEnvironment traced = QProcessEnvironment::systemEnvironment();
    if (traced.contains("ASAN_OPTIONS"))
        traced.insert("ASAN_OPTIONS", traced.value("ASAN_OPTIONS") + ":detect_leaks=0");
    strace.setProcessEnvironment(traced);
    strace.start("strace", QStringList{"-f", "-y", "-qq", "-s", "1000000", "-e", cTracedCalls, "-o", trace, helper()}
                               + args);
    if (!strace.waitForFinished(cProcessWaitMs) || strace.exitCode() != 0)
        return {};
    return readTrace(trace);
}

QString tst_JournalTrace::checkSynced(const QList<tsCall>& calls, const QStringList& relied)
{
    for (int i = 0; i < calls.size(); ++i) {
        if (!isWrite(calls[i]) || !isJournal(calls[i].path) || !relied.contains(eventOf(calls[i])))
            continue;
        bool synced = false;
        for (int j = i + 1; j < calls.size() && !synced; ++j) {
            // The step that relies on it runs on the same thread, and writes
            // a file (not a pipe of the event loop's).
            if (calls[j].thread != calls[i].thread || !calls[j].path.startsWith('/'))
                continue;
            if (isSync(calls[j]) && calls[j].path == calls[i].path && calls[j].result == 0)
                synced = true;
            else if (isWrite(calls[j]))
                return "the " + eventOf(calls[i]) + " event is not synced before a write to " + calls[j].path;
        }
        if (!synced)
            return "the " + eventOf(calls[i]) + " event is never synced";
    }
    return QString();
}

// A whole run that fails a step: its journal from the start to its removal.
void tst_JournalTrace::runAppendsAndSyncsWhatIsReliedOn()
{
    const QList<tsCall> calls = traced({"run", logs, journals, database, "complete", "exit"});
    QVERIFY2(!calls.isEmpty(), "the traced run did not end well");
    QStringList opens;
    QStringList events;
    int syncs = 0;
    for (const tsCall& call : calls) {
        if (!isJournal(call.path))
            continue;
        if (call.name.startsWith("open") || call.name == "creat")
            opens << call.args;
        QVERIFY2(!call.name.startsWith("rename"), qPrintable("the journal is renamed over: " + call.args));
        QVERIFY2(call.name != "ftruncate", qPrintable("a new journal is cut: " + call.args));
        if (isWrite(call))
            events << eventOf(call);
        syncs += isSync(call) ? 1 : 0;
    }
    // Made new, once, for appending: never opened over or emptied.
    QCOMPARE(opens.size(), 1);
    QVERIFY2(opens.first().contains("O_CREAT") && opens.first().contains("O_EXCL")
                 && opens.first().contains("O_APPEND") && !opens.first().contains("O_TRUNC"),
             qPrintable(opens.first()));
    QCOMPARE(events, QStringList({"begin", "insertions", "step", "failure", "step", "finish", "summary"}));
    const QString unsynced = checkSynced(calls, {"begin", "finish", "summary"});
    QVERIFY2(unsynced.isEmpty(), qPrintable(unsynced));
    // Steps and failures wait for the next sync: a run's cost stays linear.
    QCOMPARE(syncs, 3);
    // The journal's new name is on the disk before the run goes on.
    bool folderSynced = false;
    for (const tsCall& call : calls) {
        if (isSync(call) && call.path == journals)
            folderSynced = true;
        if (isWrite(call) && !isJournal(call.path) && call.path.startsWith(logs))
            break;
    }
    QVERIFY2(folderSynced, "the journal's folder is not synced before the run's first write to its logs");
    // Removed once the database has the run on the disk: its commit (the
    // last write of the results file's write-ahead log) synced before.
    const auto removed = std::find_if(calls.cbegin(), calls.cend(),
                                      [](const tsCall& c) { return c.name.startsWith("unlink") && isJournal(c.path); });
    QVERIFY(removed != calls.cend());
    int lastLogWrite = -1;
    int logSynced = -1;
    for (int i = 0; i < int(removed - calls.cbegin()); ++i) {
        if (!calls[i].path.endsWith("results.sqlite-wal"))
            continue;
        if (isWrite(calls[i]))
            lastLogWrite = i;
        else if (isSync(calls[i]) && calls[i].result == 0)
            logSynced = i;
    }
    QVERIFY2(lastLogWrite >= 0, "the run's row never reached the write-ahead log");
    QVERIFY2(logSynced > lastLogWrite, "the journal goes before the run's commit is on the disk");
}

// A start after a run cut mid-step: the journal is taken over where it
// stopped (not rewritten), and its note of the interruption is synced
// before the status log is closed and the summary line appended.
void tst_JournalTrace::startSyncsItsNotesBeforeItsWrites()
{
    QProcess run;
    run.start(helper(), {"run", logs, journals, database, "mid-step", "exit"});
    QVERIFY(run.waitForFinished(cProcessWaitMs));
    QCOMPARE(run.exitCode(), 0);
    const QList<tsCall> calls = traced({"start", journals, database});
    QVERIFY2(!calls.isEmpty(), "the traced start did not end well");
    QStringList events;
    for (const tsCall& call : calls) {
        if (!isJournal(call.path))
            continue;
        QVERIFY2(!call.args.contains("O_TRUNC") && !call.name.startsWith("rename"), qPrintable(call.args));
        if (isWrite(call))
            events << eventOf(call);
    }
    QCOMPARE(events, QStringList{"interrupted"});
    const QString unsynced = checkSynced(calls, {"interrupted"});
    QVERIFY2(unsynced.isEmpty(), qPrintable(unsynced));
}

// The run's export: made under a new temporary name, its data written and
// synced, then renamed to its name, then its folder synced; the name itself
// is never opened for writing, so no reader ever finds a part of it.
void tst_JournalTrace::exportSyncedBeforeItTakesItsName()
{
    const QList<tsCall> calls = traced({"run", logs, journals, database, "complete", "exit"});
    QVERIFY2(!calls.isEmpty(), "the traced run did not end well");
    const QString exportFile = logs + "/Run-57-2026-12-13-10-20-30.json";
    QStringList steps;
    QString temporary;
    for (const tsCall& call : calls) {
        const bool named = call.path == exportFile;
        const bool onTemporary = !temporary.isEmpty() && call.path == temporary;
        if (call.name.startsWith("open") && call.path.startsWith(exportFile + ".")) {
            QVERIFY2(call.args.contains("O_CREAT") && call.args.contains("O_EXCL"), qPrintable(call.args));
            temporary = call.path;
            steps << "made";
        } else if (named && !call.name.startsWith("rename")) {
            QFAIL(qPrintable("the export's own name is opened or written: " + call.name + "(" + call.args + ")"));
        } else if (onTemporary && isWrite(call)) {
            if (steps.last() != "written")
                steps << "written";
        } else if (onTemporary && isSync(call) && call.result == 0) {
            steps << "synced";
        } else if (named && call.name.startsWith("rename")) {
            QVERIFY2(call.args.contains("\"" + temporary + "\""), qPrintable(call.args));
            steps << "renamed";
        } else if (isSync(call) && call.path == logs && steps.contains("renamed") && call.result == 0) {
            steps << "folder synced";
        }
    }
    QCOMPARE(steps, QStringList({"made", "written", "synced", "renamed", "folder synced"}));
}

QTEST_GUILESS_MAIN(tst_JournalTrace)
#include "tst_journaltrace.moc"
