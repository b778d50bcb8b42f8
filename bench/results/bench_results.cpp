// results_store_per_run: wall time of tcResultsStore::store() for one run of
// the production sequence (17 steps), median over 500 runs into one file,
// against the 5 ms a run may spend on it.
// report_100k_runs: wall time of the whole report (yields by day, work
// order, station and part number, Pareto, retests, section times, wear)
// over a results file of 100,000 runs, against 2 s.
#include "benchreport.h"
#include "records/recordsample.h"
#include "reportfigure.h"
#include "tcreportsource.h"
#include "tcresultsreport.h"
#include "tcresultsschema.h"
#include "tcresultsstore.h"
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <QVariant>

namespace {
// Every fifth of these runs fails, so 100 of the 500 stored records carry a failure text.
constexpr int cStoreRuns = 500;
constexpr int cReportRuns = 100000;
// cSections is indexed by step position up to this count, so it must hold at least this many
// entries.
constexpr int cSteps = 17;
constexpr double cStoreFloorMs = 5.0;
constexpr double cReportFloorS = 2.0;
constexpr int cWatchdogS = 600;
// Section of each step position; consecutive steps of one section are summed into section_times.
const QStringList cSections = {"Power Override Test", "Power Override Test", "Power Override Test",
                               "HDMI Output", "HDMI Output", "Boot-up and Login", "Boot-up and Login",
                               "Boot-up and Login", "ARM Test Script", "Capture USB 3 Image",
                               "Capture USB 3 Image", "Capture USB 3 Image", "Capture USB 3 Image",
                               "Shut down", "Shut down", "Shut down", "Shut down"};
// Failing runs take these codes in turn, so the report's Pareto sees seven codes.
const QStringList cCodes = {"ERR230-1", "ERR230-2", "ERR250-2", "ERR260-1", "ERR0-1", "ERR0-3", "ERR250-4"};

// Stores the runs one by one into a fresh file and times only each store() call: the median is the
// figure, p90 and worst go to the details. Returns false at the first run not reported as eStored.
bool storeFigure(const QString& folder)
{
    tcResultsStore store(folder + "/store.sqlite");
    QVector<double> times;
    for (int i = 0; i < cStoreRuns; ++i) {
        const bool passed = i % 5 != 0;
        const tcRunRecord record = sampleRunRecord(
            i + 1, passed, passed ? QStringList() : QStringList{"ERR250-2 HDMI output error"}, cSteps);
        const auto start = tnBench::tClock::now();
        if (store.store(record) != tcResultsStore::eStored) {
            tnBench::detail("store failed: " + store.lastError());
            return false;
        }
        times << tnBench::msSince(start);
    }
    tnBench::detail(QString("store: %1 runs of %2 steps, p90 %3 ms, worst %4 ms")
                        .arg(cStoreRuns)
                        .arg(cSteps)
                        .arg(tnBench::number(tnBench::percentile(times, 90)))
                        .arg(tnBench::number(tnBench::percentile(times, 100))));
    tnBench::figure("results_store_per_run", tnBench::median(times), "ms", cStoreFloorMs, "ms");
    return true;
}

// A line's worth of runs, written in one transaction (the station writes
// them one by one; only the reading is measured here).
bool fillLine(const QString& file)
{
    // Stays false if the file cannot be made, so the caller stops before measuring.
    bool ok = false;
    {
        // Every object that uses the connection lives in this block, so none is left when the
        // connection is removed at the end.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "fill");
        db.setDatabaseName(file);
        QString error;
        // Stops at the first failing step; both the schema's error text and the database's are
        // logged, since either may be empty.
        if (!db.open() || !tnResultsSchema::ensure(db, &error) || !db.transaction()) {
            tnBench::detail("cannot make the line's file: " + error + db.lastError().text());
        } else {
            QSqlQuery run(db);
            // The placeholder count is the number of comma-separated names in the run column list,
            // so the values list below must match those columns one for one, in order.
            run.prepare(QString("INSERT INTO runs (%1) VALUES (%2)")
                            .arg(tnResultsSchema::cRunColumns, tnResultsSchema::placeholders(QString(tnResultsSchema::cRunColumns).split(',').size())));
            QSqlQuery step(db);
            step.prepare("INSERT INTO steps (run_id, position, section, result, duration_ms) VALUES (?, ?, ?, ?, ?)");
            QSqlQuery failure(db);
            failure.prepare("INSERT INTO failures (run_id, position, code, text) VALUES (?, ?, ?, ?)");
            const QDateTime first(QDate(2026, 11, 1), QTime(6, 0));
            ok = true;
            for (int i = 0; i < cReportRuns && ok; ++i) {
                const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
                // About one board in ten is tested again; one run in eight fails.
                const int serial = i % 10 == 9 ? i - 8 : i + 1;
                // 7 and 8 share no factor, so this is false just when i is a multiple of 8: runs
                // 0, 8, 16 and so on fail, 12,500 in all.
                const bool passed = (i * 7) % 8 != 0;
                // Failing runs have consecutive i / 8, so the codes rotate evenly.
                const QString code = passed ? QStringLiteral("") : cCodes[(i / 8) % cCodes.size()];
                // At 26 s apart the 100,000 runs span about 30 days; the same time fills both time
                // columns.
                const QString time = first.addSecs(qint64(i) * 26).toString(Qt::ISODate);
                const QVariantList values = {id, QString("STATION%1").arg(i % 4), time, time, serial,
                                             QString("80-00441%1").arg(i % 3), "B", "Power IO USB 3.0 HDMI Brevlor",
                                             QString("12-34-%1").arg(500 + i / 2000), "USB 3 Interface Board",
                                             4000 + (i / 400) % 8, "80-002222", (i / 8) % 500, 1000 + i % 4,
                                             "80-001111", (i / 32) % 500, passed ? 1 : 0, code, "12", "", "", "", ""};
                for (const QVariant& value : values)
                    run.addBindValue(value);
                ok = run.exec();
                // Durations run from 500 to 4,499 ms; for run 0 the first three steps take 500,
                // 517 and 534 ms.
                for (int s = 0; s < cSteps && ok; ++s) {
                    step.addBindValue(id);
                    step.addBindValue(s + 1);
                    step.addBindValue(cSections[s]);
                    step.addBindValue(0);
                    step.addBindValue(500 + (i * 31 + s * 17) % 4000);
                    ok = step.exec();
                }
                // Only failing runs get a failure row, one at position 1, with the run's own code.
                if (ok && !passed) {
                    failure.addBindValue(id);
                    failure.addBindValue(1);
                    failure.addBindValue(code);
                    failure.addBindValue(code + " text");
                    ok = failure.exec();
                }
            }
            // The station writes these with each run.
            QSqlQuery sections(db);
            // Filled in one statement after all steps, summing each run's steps per section: run
            // 0's three Power Override Test steps give 1,551 ms.
            ok = ok && sections.exec("INSERT INTO section_times (run_id, section, duration_ms)"
                                     " SELECT run_id, section, SUM(duration_ms) FROM steps GROUP BY run_id, section");
            // Nothing is committed unless every insert succeeded.
            ok = ok && db.commit();
            if (!ok)
                tnBench::detail("cannot fill the line's file: " + db.lastError().text() + run.lastError().text() + step.lastError().text());
        }
    }
    // Removed on success and failure alike, after the block has ended every use of it.
    QSqlDatabase::removeDatabase("fill");
    return ok;
}

// The filling time is logged but left out of the figure; measure() times only opening the file and
// computing the report.
bool reportFigure(const QString& folder)
{
    const QString file = folder + "/line.sqlite";
    const auto fillStart = tnBench::tClock::now();
    if (!fillLine(file))
        return false;
    tnBench::detail(QString("line file of %1 runs made in %2 s").arg(cReportRuns).arg(tnBench::msSince(fillStart) / 1000, 0, 'f', 1));
    return tnReportFigure::measure("report_100k_runs", file, cReportRuns, cReportFloorS);
}
} // namespace

int main(int argc, char** argv)
{
    tnBench::setUpProcess();
    QCoreApplication app(argc, argv);
    tnBench::armWatchdog(cWatchdogS);
    QTemporaryDir folder;
    // Both figures are measured even when the first fails; either failure gives exit code 1.
    const bool stored = storeFigure(folder.path());
    const bool reported = reportFigure(folder.path());
    return stored && reported ? 0 : 1;
}
