// forward_runs_per_s: runs per second that reach one private PostgreSQL
// server (started by tools/pgcluster.sh, set up by fixture-server init) from
// eight stations forwarding at once, each from its own results file of
// 250 runs of 17 steps, every run committed whole.
// run_end_results_ms_p99_locked: the 99th percentile of what a run's end
// spends on the results (storing the run in the station's file and waking
// the forwarder) over 300 runs while another database session holds a lock
// on the server's runs table, against 5 ms. forwarder_end_ms_max_locked:
// the longest end of a forwarder whose worker waits on that lock, against
// 100 ms: the wait is broken off at once, far inside the forwarder's
// deadline (tcResultsForwarder::cEndMs).
#include "benchpgcluster.h"
#include "benchreport.h"
#include "records/pgserver.h"
#include "records/recordsample.h"
#include "tcresultsforwarder.h"
#include "tcresultsstore.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <memory>
#include <vector>

namespace {
constexpr int cStations = 8;
constexpr int cRunsPerStation = 250;
constexpr int cSteps = 17;
constexpr int cLockedRuns = 300;
constexpr int cForwarderEnds = 10;
constexpr double cRunEndFloorMs = 5.0;
constexpr double cEndFloorMs = 100;
constexpr int cWatchdogS = 600;
constexpr int cArrivalMs = 300000;
const char* const cDatabase = "fixture_bench_forward";

void fill(const QString& file, int station)
{
    tcResultsStore store(file);
    for (int i = 0; i < cRunsPerStation; ++i) {
        tcRunRecord record = sampleRunRecord(10000 * station + i, i % 5 != 0,
                                             i % 5 ? QStringList() : QStringList{"ERR250-2 HDMI output error"}, cSteps);
        record.session.station = QString("ST-%1").arg(station);
        store.store(record);
    }
}

bool forwardFigure(const QTemporaryDir& folder, const PgServer& server)
{
    std::vector<std::unique_ptr<tcResultsForwarder>> forwarders;
    for (int s = 0; s < cStations; ++s)
        fill(folder.filePath(QString("station%1.sqlite").arg(s)), s);
    int emptied = 0;
    int sent = 0;
    QElapsedTimer clock;
    clock.start();
    for (int s = 0; s < cStations; ++s) {
        forwarders.push_back(std::make_unique<tcResultsForwarder>(folder.filePath(QString("station%1.sqlite").arg(s)),
                                                                  tcResultsServer::parse(server.setting(cDatabase))));
        QObject::connect(forwarders.back().get(), &tcResultsForwarder::outboxEmpty, [&emptied, &sent](int count) {
            ++emptied;
            sent += count;
        });
    }
    while (emptied < cStations && clock.elapsed() < cArrivalMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double seconds = clock.elapsed() / 1000.0;
    forwarders.clear();
    const int arrived = server.value(cDatabase, "SELECT COUNT(*) FROM runs").toInt();
    tnBench::detail(QString("%1 runs sent by %2 stations in %3 s, %4 on the server")
                        .arg(sent)
                        .arg(cStations)
                        .arg(seconds, 0, 'f', 2)
                        .arg(arrived));
    if (arrived != cStations * cRunsPerStation)
        return false;
    tnBench::figure("forward_runs_per_s", arrived / seconds, "runs/s");
    return true;
}

// Another session's lock on the runs table, held until destroyed.
class LockHolder
{
public:
    explicit LockHolder(const QString& setting)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "bench-lock");
        tcResultsServer::parse(setting).configure(db, tcResultsServer::eAdministration);
        held = db.open() && db.transaction() && QSqlQuery(db).exec("LOCK TABLE runs IN ACCESS EXCLUSIVE MODE");
    }
    ~LockHolder()
    {
        {
            QSqlDatabase db = QSqlDatabase::database("bench-lock", false);
            db.rollback();
            db.close();
        }
        QSqlDatabase::removeDatabase("bench-lock");
    }
    bool isHeld() const { return held; }

private:
    bool held = false;
};

bool lockedFigures(const QTemporaryDir& folder, const PgServer& server)
{
    LockHolder lock(server.setting(cDatabase));
    if (!lock.isHeld()) {
        tnBench::detail("the runs table could not be locked");
        return false;
    }
    const QString file = folder.filePath("locked.sqlite");
    const tcResultsServer target = tcResultsServer::parse(server.setting(cDatabase));
    tcResultsStore store(file);
    store.store(sampleRunRecord(1, true, {}, cSteps));
    auto forwarder = std::make_unique<tcResultsForwarder>(file, target);
    QVector<double> runEnds;
    for (int i = 0; i < cLockedRuns; ++i) {
        const tcRunRecord record = sampleRunRecord(2 + i, i % 5 != 0, {}, cSteps);
        const auto start = tnBench::tClock::now();
        store.store(record);
        forwarder->forwardNow();
        runEnds << tnBench::msSince(start);
        QCoreApplication::processEvents();
    }
    QVector<double> ends;
    for (int i = 0; i < cForwarderEnds; ++i) {
        // Its worker is waiting on the lock by now.
        QThread::msleep(300);
        const auto start = tnBench::tClock::now();
        forwarder.reset();
        ends << tnBench::msSince(start);
        forwarder = std::make_unique<tcResultsForwarder>(file, target);
    }
    forwarder.reset();
    tnBench::detail(QString("run end on the results: median %1 ms, max %2 ms")
                        .arg(tnBench::number(tnBench::median(runEnds)))
                        .arg(tnBench::number(*std::max_element(runEnds.begin(), runEnds.end()))));
    tnBench::figure("run_end_results_ms_p99_locked", tnBench::percentile(runEnds, 99), "ms", cRunEndFloorMs, "ms");
    tnBench::figure("forwarder_end_ms_max_locked", *std::max_element(ends.begin(), ends.end()), "ms", cEndFloorMs,
                    "ms");
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    tnBench::setUpProcess();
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
            ok = forwardFigure(folder, server) && lockedFigures(folder, server);
    }
    tnBenchPgCluster::script("remove", info);
    return ok ? 0 : 1;
}
