// report_1m_runs_sqlite, report_1m_runs_server: wall time of the whole
// report (four yield groupings with their boards, Pareto with code texts,
// retests, five percentiles per section, wear) over 1,000,000 runs, from a
// station's results file and from the line's PostgreSQL server (a private
// cluster started by tools/pgcluster.sh), against 10 s each. The runs are
// made inside the database by one statement per table: a board in ten is
// tested again, two part numbers share serial numbers, one run in eight
// fails with one of seven codes, six sections per run. An argument "sqlite"
// or "server" measures that one alone.
//
// report_measures_1m_runs_sqlite: the measurements section alone (per part
// number and measurement: the figures, a 30-bar histogram, the trend per
// day, the latest runs outside limits) over the same runs, each with five
// measurements (5,000,000 rows), production runs only (one run in ten is a
// simulated one), against 10 s.
#include "benchreport.h"
#include "records/pgserver.h"
#include "reportfigure.h"
#include "tcmeasurestats.h"
#include "tcreportsource.h"
#include "tcresultsschema.h"
#include "tcresultsserver.h"
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {
constexpr int cRuns = 1000000;
constexpr double cFloorS = 10.0;
constexpr int cWatchdogS = 1500;
constexpr int cScriptTimeoutMs = 120000;
const char* const cDatabase = "fixture_bench_report";

// What differs between the two kinds of database: a run's id and its
// ISO start time (a run every 3 s from 2026-11-01 on, 35 days).
struct tsDialect
{
    const char* id;
    const char* time;
};
const tsDialect cSqlite{"printf('run-%07d', i)", "strftime('%Y-%m-%dT%H:%M:%S', 1793520000 + i * 3, 'unixepoch')"};
const tsDialect cPostgres{"'run-' || lpad(i::text, 7, '0')",
                          "to_char(to_timestamp(1793520000 + i * 3) AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS')"};

const char* const cNumbers = "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ";
// Board b is tested once, except that every tenth run retests the board of
// eight runs before; part b % 2 and serial b / 2 make the serials overlap.
const char* const cFillRuns =
    "INSERT INTO runs (%1) SELECT %2, 'STATION' || (i % 3), %3, %3,"
    " (CASE WHEN i % 10 = 9 THEN i - 8 ELSE i END) / 2,"
    " CASE WHEN (CASE WHEN i % 10 = 9 THEN i - 8 ELSE i END) % 2 = 0 THEN '80-004410' ELSE '80-004411' END,"
    " 'B', 'Power IO USB 3.0 HDMI Brevlor', '12-34-' || (500 + i / 20000), 'USB 3 Interface Board',"
    " 4000 + (i / 400) % 8, '80-002222', (i / 8) % 500, 1000 + i % 3, '80-001111', (i / 32) % 500,"
    " CASE WHEN (i * 7) % 8 = 0 THEN 0 ELSE 1 END,"
    " CASE WHEN (i * 7) % 8 = 0 THEN 'ERR26' || ((i / 8) % 7) || '-1' ELSE '' END,"
    " '12', '', '', '', '' FROM n";
const char* const cFillFailures =
    "INSERT INTO failures (run_id, position, code, text) SELECT %1, 1, 'ERR26' || ((i / 8) % 7) || '-1',"
    " 'ERR26' || ((i / 8) % 7) || '-1 board text' FROM n WHERE (i * 7) % 8 = 0";
const char* const cFillSections =
    "INSERT INTO section_times (run_id, section, duration_ms) SELECT %1, s.name, 500 + (i * 31 + s.k * 17) % 4000"
    " FROM n CROSS JOIN (SELECT 1 AS k, 'Power Override Test' AS name UNION ALL SELECT 2, 'HDMI Output'"
    " UNION ALL SELECT 3, 'Boot-up and Login' UNION ALL SELECT 4, 'ARM Test Script'"
    " UNION ALL SELECT 5, 'Capture USB 3 Image' UNION ALL SELECT 6, 'Shut down') AS s";

// Five measurements per run: two rails with both limits, an offset around
// zero, a current with a high limit only, a temperature with none; values
// spread over a few hundredths outside their limits. Every tenth run is a
// simulated one.
const char* const cFillMeasurements =
    "INSERT INTO measurements (run_id, position, name, value, unit, low, high, outcome, limits_source)"
    " SELECT %1, m.k, m.name, m.centre + m.spread * (((i * 7919 + m.k * 104729) % 2001) - 1000) / 330.0,"
    " m.unit, m.low, m.high, CASE WHEN m.low IS NULL AND m.high IS NULL THEN 'none'"
    " WHEN m.centre + m.spread * (((i * 7919 + m.k * 104729) % 2001) - 1000) / 330.0 < COALESCE(m.low, -1e300)"
    " OR m.centre + m.spread * (((i * 7919 + m.k * 104729) % 2001) - 1000) / 330.0 > COALESCE(m.high, 1e300)"
    " THEN 'fail' ELSE 'pass' END, CASE WHEN m.low IS NULL AND m.high IS NULL THEN '' ELSE 'station' END"
    " FROM n CROSS JOIN (SELECT 1 AS k, 'VDD_3V3' AS name, 3.3 AS centre, 0.05 AS spread, 'V' AS unit,"
    " 3.135 AS low, 3.465 AS high UNION ALL SELECT 2, 'VDD_1V8', 1.8, 0.03, 'V', 1.71, 1.89"
    " UNION ALL SELECT 3, 'OFFSET', -1.0, 2.0, 'mV', -5.0, 5.0 UNION ALL SELECT 4, 'I_CORE', 400.0, 20.0, 'mA', NULL, 450.0"
    " UNION ALL SELECT 5, 'T_BOARD', 45.0, 3.0, 'C', NULL, NULL) AS m";
const char* const cSimulated = "UPDATE runs SET run_mode = 'simulation' WHERE substr(run_id, -1) = '7'";

QStringList fillStatements(const tsDialect& dialect)
{
    const QString numbers = QString(cNumbers).arg(cRuns - 1);
    return {
        numbers + QString(cFillRuns).arg(tnResultsSchema::cRunColumns, dialect.id, dialect.time),
        numbers + QString(cFillFailures).arg(dialect.id),
        numbers + QString(cFillSections).arg(dialect.id),
    };
}

bool makeTables(QSqlDatabase db)
{
    QString error;
    if (tnResultsSchema::ensure(db, &error))
        return true;
    tnBench::detail("no tables: " + error);
    return false;
}

bool fill(QSqlDatabase db, const tsDialect& dialect)
{
    if (!makeTables(db))
        return false;
    for (const QString& statement : fillStatements(dialect)) {
        QSqlQuery query(db);
        if (!query.exec(statement)) {
            tnBench::detail("cannot fill: " + query.lastError().text());
            return false;
        }
    }
    return true;
}

// The measurements section alone over the file the report figure used,
// once its runs have their measurements.
bool measuresFigure(const QString& file)
{
    const auto fillStart = tnBench::tClock::now();
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "fill");
        db.setDatabaseName(file);
        ok = db.open();
        for (const QString& statement :
             {QString(cNumbers).arg(cRuns - 1) + QString(cFillMeasurements).arg(cSqlite.id),
              QString(cSimulated)}) {
            QSqlQuery query(db);
            if (ok && !query.exec(statement)) {
                tnBench::detail("cannot fill: " + query.lastError().text());
                ok = false;
            }
        }
    }
    QSqlDatabase::removeDatabase("fill");
    tnBench::detail(QString("%1 runs' measurements made in %2 s").arg(cRuns).arg(tnBench::msSince(fillStart) / 1000, 0, 'f', 1));
    if (!ok)
        return false;
    const auto start = tnBench::tClock::now();
    tcMeasureStats stats;
    QString error;
    tcReportFilter production;
    production.runMode = "production";
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "measures");
        db.setDatabaseName(file);
        ok = db.open() && stats.compute(db, tnResultsSchema::cVersion, production, &error);
    }
    QSqlDatabase::removeDatabase("measures");
    const double seconds = tnBench::msSince(start) / 1000;
    int counted = 0;
    int points = 0;
    for (const auto& row : stats.rows) {
        counted += row.count;
        points += row.trend.size();
    }
    // Every production run's five values, none of a simulated run's.
    if (!ok || counted != cRuns / 10 * 9 * 5) {
        tnBench::detail(QString("report_measures_1m_runs_sqlite failed (%1 values): %2").arg(counted).arg(error));
        return false;
    }
    tnBench::detail(QString("report_measures_1m_runs_sqlite: %1 rows, %2 values, %3 trend points")
                        .arg(stats.rows.size())
                        .arg(counted)
                        .arg(points));
    tnBench::figure("report_measures_1m_runs_sqlite", seconds, "s", cFloorS, "s");
    return true;
}

bool sqliteFigure(const QString& folder)
{
    const QString file = folder + "/line.sqlite";
    const auto start = tnBench::tClock::now();
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "fill");
        db.setDatabaseName(file);
        ok = db.open() && fill(db, cSqlite);
    }
    QSqlDatabase::removeDatabase("fill");
    tnBench::detail(QString("results file of %1 runs made in %2 s").arg(cRuns).arg(tnBench::msSince(start) / 1000, 0, 'f', 1));
    return ok && tnReportFigure::measure("report_1m_runs_sqlite", file, cRuns, cFloorS) && measuresFigure(file);
}

bool script(const QString& command, const QString& info)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QString(FIXTURE_SOURCE_DIR) + "/tools/pgcluster.sh", {command, info});
    return process.waitForFinished(cScriptTimeoutMs) && process.exitCode() == 0;
}

bool serverFigure(const QString& folder)
{
    const QString info = folder + "/pgcluster.info";
    if (!script("start", info))
        return false;
    qputenv("FIXTURE_PG_INFO", info.toUtf8());
    PgServer server;
    bool ok = false;
    if (!server.available()) {
        tnBench::detail("no server: " + server.unavailableReason());
    } else if (server.createBareDatabase(cDatabase)) {
        const auto start = tnBench::tClock::now();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "fill");
            tcResultsServer::parse(server.setting(cDatabase)).configure(db, tcResultsServer::eAdministration);
            ok = db.open() && makeTables(db);
            if (!db.isOpen())
                tnBench::detail("cannot reach the server: " + db.lastError().text());
        }
        QSqlDatabase::removeDatabase("fill");
        // The administrator's own connection, not a station's: these
        // statements take long.
        ok = ok && server.exec(cDatabase, fillStatements(cPostgres));
        // What the server's autovacuum does to a table soon after a load:
        // statistics, and the visibility map that lets an index be read alone.
        for (const char* table : {"runs", "failures", "section_times"})
            server.value(cDatabase, QString("VACUUM ANALYZE %1").arg(table));
        tnBench::detail(QString("server of %1 runs made in %2 s").arg(cRuns).arg(tnBench::msSince(start) / 1000, 0, 'f', 1));
        const QString source = tnReportSource::cServerPrefix + server.setting(cDatabase);
        ok = ok && tnReportFigure::measure("report_1m_runs_server", source, cRuns, cFloorS);
    }
    script("remove", info);
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    tnBench::setUpProcess();
    QCoreApplication app(argc, argv);
    tnBench::armWatchdog(cWatchdogS);
    QTemporaryDir folder;
    // "sqlite" or "server" measures that one alone.
    const QString only = app.arguments().value(1);
    const bool file = only == "server" || sqliteFigure(folder.path());
    const bool server = only == "sqlite" || serverFigure(folder.path());
    return file && server ? 0 : 1;
}
