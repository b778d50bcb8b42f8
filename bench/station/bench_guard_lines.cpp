// guard_lines_stall_stalled_server: the longest stretch in which the GUI
// thread served no event while device labels are scanned into the panel
// (each scan reads the board's runs from the station's results file and asks
// the line's server for them in the background) and the forwarder's state
// line follows a forwarder with runs waiting, all with the line's server
// stalled: a real PostgreSQL whose processes were stopped (SIGSTOP), so
// connections are taken by the kernel and never answered. Goal: < 50 ms.
// retest_server_wait_ms_stalled: how long a run's start waits for that
// server's count of a board's failures before the station's own count
// rules (the events are served meanwhile). Goal: <= 1000 ms.
#include "benchpgcluster.h"
#include "benchreport.h"
#include "common/testenv.h"
#include "controller/settingskeys.h"
#include "controller/tcboardhistoryline.h"
#include "controller/tcretestlimit.h"
#include "controller/tctestfixturecontrolwidget.h"
#include "passwatch.h"
#include "records/pgserver.h"
#include "records/recordsample.h"
#include "tcresultsstore.h"
#include "tcsettings.h"
#include "tnsystem.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScopeGuard>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <signal.h>
#include <memory>
#include <unistd.h>

namespace {
constexpr int cWatchdogS = 180;
constexpr int cScriptTimeoutMs = 120000;
constexpr int cBoards = 400;
constexpr int cRunsPerBoard = 5;
constexpr int cScans = 60;
constexpr int cScanGapMs = 100;
constexpr int cRetestWaits = 3;
constexpr double cStallGoalMs = 50;
constexpr double cWaitGoalMs = 1000;
const char* const cDatabase = "fixture_bench_guards";
const QString cPart = "80-004410";

// The cluster's postmaster and its children (the backends, the server's
// own workers), from the cluster's folder.
QList<qint64> serverProcesses(const QString& info)
{
    QFile infoFile(info);
    QString folder;
    if (infoFile.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : infoFile.readAll().split('\n')) {
            if (line.startsWith("folder="))
                folder = QString::fromUtf8(line.mid(7));
        }
    }
    QFile pidFile(folder + "/data/postmaster.pid");
    if (folder.isEmpty() || !pidFile.open(QIODevice::ReadOnly))
        return {};
    const qint64 postmaster = pidFile.readLine().trimmed().toLongLong();
    QList<qint64> pids{postmaster};
    QProcess children;
    children.start("ps", {"-o", "pid=", "--ppid", QString::number(postmaster)});
    children.waitForFinished(cScriptTimeoutMs);
    for (const QByteArray& line : children.readAllStandardOutput().split('\n')) {
        if (!line.trimmed().isEmpty())
            pids << line.trimmed().toLongLong();
    }
    return pids;
}

// The stopped server's processes, for the watchdog: a benchmark that hangs
// must not leave the cluster stopped.
constexpr int cMaxStopped = 64;
volatile sig_atomic_t stoppedCount = 0;
pid_t stoppedPids[cMaxStopped];

void resumeAndEnd(int)
{
    for (int i = 0; i < stoppedCount; ++i)
        ::kill(stoppedPids[i], SIGCONT);
    _exit(1);
}

void signalAll(const QList<qint64>& pids, int signal)
{
    stoppedCount = 0;
    for (qint64 pid : pids) {
        if (signal == SIGSTOP && stoppedCount < cMaxStopped)
            stoppedPids[stoppedCount++] = pid_t(pid);
        ::kill(pid_t(pid), signal);
    }
}

void fill(const QString& file)
{
    tcResultsStore store(file);
    for (int board = 0; board < cBoards; ++board) {
        for (int run = 0; run < cRunsPerBoard; ++run) {
            const bool passed = run == cRunsPerBoard - 1;
            store.store(sampleRunRecord(1000 + board, passed,
                                        passed ? QStringList() : QStringList{"ERR250-2 HDMI output error"}, 17));
        }
    }
}

void setFixture(const char* key, const QVariant& value)
{
    const auto store = tcSettings::getSettings();
    store->beginGroup(tnSettingsKeys::cGroup);
    store->setValue(key, value);
    store->endGroup();
    store->sync();
}

void serveEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool measure(const PgServer& server, const QString& info)
{
    TestEnv env;
    const QString file = env.path("results.sqlite");
    fill(file);
    setFixture(tnSettingsKeys::cResultsServerKey, server.setting(cDatabase));
    setFixture(tnSettingsKeys::cResultsDatabaseKey, file);
    setFixture(tnSettingsKeys::cMaxFailedRunsKey, 3);

    const QList<qint64> stalled = serverProcesses(info);
    if (stalled.size() < 2) {
        tnBench::detail("the server's processes were not found");
        return false;
    }
    // Host messages are counted, never shown: nothing may wait for a person.
    QStringList messages;
    tnSystem::setMessageHook([&messages](tnSystem::teMessageKind, const QString& text) {
        messages << text;
        return int(QMessageBox::Ok);
    });
    signalAll(stalled, SIGSTOP);
    const auto resume = qScopeGuard([&stalled] { signalAll(stalled, SIGCONT); });
    bool ok = true;
    {
        auto panel = std::make_unique<tcTestFixtureControlWidget>(nullptr);
        panel->show();
        auto* history = panel->findChild<QLabel*>("boardHistoryLabel");
        auto* state = panel->findChild<QLabel*>("serverStateLabel");
        QLineEdit* target = panel->findChild<QLineEdit*>("workOrderLineEdit");
        PassWatch passes;
        passes.start();
        double longestScanMs = 0;
        int answeredAtOnce = 0;
        for (int i = 0; i < cScans; ++i) {
            const auto from = tnBench::tClock::now();
            QTest::keyClick(target, Qt::Key_B, Qt::ControlModifier);
            QTest::keyClicks(target, QString("%1,%2,12-34-567").arg(cPart).arg(1000 + i % cBoards));
            QTest::keyClick(target, Qt::Key_Return);
            const auto to = tnBench::tClock::now();
            passes.addSpan("scan " + QString::number(i), from, to);
            longestScanMs = qMax(longestScanMs, tnBench::msBetween(from, to));
            if (history->text().startsWith(QString("History: %1 run(s)").arg(cRunsPerBoard)))
                ++answeredAtOnce;
            serveEvents(cScanGapMs);
        }
        // A run's start asks for the board's failures: the server has its
        // second, the station's own count then rules.
        QVector<double> waits;
        tcBoardHistoryLine retest;
        for (int i = 0; i < cRetestWaits; ++i) {
            bool fromServer = true;
            const auto from = tnBench::tClock::now();
            const tcBoardHistory runs = retest.historyNow(file, tcResultsServer::parse(server.setting(cDatabase)),
                                                          2000 + i, cPart, QDeadlineTimer(tcRetestLimit::cServerWaitMs),
                                                          &fromServer);
            const auto to = tnBench::tClock::now();
            passes.addSpan("retest count " + QString::number(i), from, to);
            waits << tnBench::msBetween(from, to);
            ok = ok && !fromServer;
        }
        passes.stop();
        tnBench::detail(QString("%1 scans, each line at once from the station's file: %2; longest scan %3 ms; "
                                "state line: %4")
                            .arg(cScans)
                            .arg(answeredAtOnce)
                            .arg(tnBench::number(longestScanMs))
                            .arg(state->text()));
        tnBench::detail("longest stretch during: " + passes.longestCause());
        ok = ok && answeredAtOnce == cScans && state->text().contains(QString::number(cBoards * cRunsPerBoard));
        tnBench::figure("guard_lines_stall_stalled_server", passes.longestMs(), "ms", cStallGoalMs, "ms");
        tnBench::figure("retest_server_wait_ms_stalled", *std::max_element(waits.begin(), waits.end()), "ms",
                        cWaitGoalMs, "ms");
        const auto closing = tnBench::tClock::now();
        panel.reset();
        tnBench::detail(QString("the panel closed in %1 ms with the server stalled")
                            .arg(tnBench::number(tnBench::msSince(closing))));
    }
    tnSystem::setMessageHook({});
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    tnBench::setUpProcess();
    QApplication app(argc, argv);
    ::signal(SIGALRM, resumeAndEnd);
    tnBench::armWatchdog(cWatchdogS);
    QTemporaryDir folder;
    const QString info = folder.filePath("pgcluster.info");
    if (!tnBenchPgCluster::start(info))
        return 1;
    bool ok = false;
    {
        PgServer server;
        if (!server.available())
            tnBench::detail("no server: " + server.unavailableReason());
        else if (server.createDatabase(cDatabase))
            ok = measure(server, info);
    }
    tnBenchPgCluster::script("remove", info);
    return ok ? 0 : 1;
}
