/*
 * Generates a reproducible line of test runs from a seed and writes them out. The constructor
 * walks the days, giving each day's boards first runs from seven o'clock and queuing about four in
 * five failed runs for a retest one or two days later, then sorts every run by start time. runOf
 * draws each run's id, station, mode and measurements from the one generator, so the order of
 * draws decides every value. writeResultsFile stores the records through the station's store, then
 * reopens the same file with SQLite to add modes and measurement rows; copyToServer copies each
 * run of such a file into a PostgreSQL database.
 */
#include "measureline.h"
#include "tcresultsschema.h"
#include "tcresultsserver.h"
#include "tcresultsstore.h"
#include "tcruncopy.h"
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>
#include <algorithm>
#include <cmath>

const QStringList MeasureLine::cStations = {"0242AC110012", "0242AC110013", "0242AC110014"};
const QStringList MeasureLine::cStationNames = {"Bench M", "", ""};
const QStringList MeasureLine::cParts = {"80-004410", "80-004411"};

namespace {
// Days with an index below this get VDD_1V8 limits of 1.71 to 1.89 V; from it on, 1.72 to 1.88 V.
constexpr int cHalfMonth = 15;
const QTime cFirstRuns(7, 0);
const QTime cRetests(14, 0);
// As a board prints them: four decimals.
double printed(double value)
{
    // Rounds to four decimals: 3.31237 becomes 3.3124.
    return std::round(value * 1e4) / 1e4;
}

std::optional<double> none()
{
    return std::nullopt;
}
} // namespace

// The generator is seeded from shape.seed, so the same shape yields the same runs.
MeasureLine::MeasureLine(const tsShape& shape) : random(shape.seed), measures(shape.measures)
{
    // Serials count up from 1 across all days; a retest reuses its failed run's serial.
    int serial = 0;
    QVector<QPair<int, int>> retests;  // (day, index of the failed run)
    for (int d = 0; d < shape.days; ++d) {
        const QDate day = shape.firstDay.addDays(d);
        for (int b = 0; b < shape.boardsPerDay; ++b) {
            const int part = random.bounded(cParts.size());
            // Boards start 300 s apart from the first-run time, plus up to 59 s of jitter: board 3
            // starts between 07:15:00 and 07:15:59.
            all << runOf(part, ++serial, QDateTime(day, cFirstRuns.addSecs(b * 300 + random.bounded(60))), d);
            // A retest falling past the last day is never made. Only first runs are queued, so a
            // failed retest is not tested again.
            if (!all.last().record.passed && random.bounded(100) < 80)
                retests << qMakePair(d + 1 + random.bounded(2), all.size() - 1);
        }
        int slot = 0;
        for (const auto& [at, index] : QVector<QPair<int, int>>(retests)) {
            if (at != d)
                continue;
            const tcRunRecord& first = all[index].record;
            // Gives the retest the same part as the failed run.
            const int part = int(cParts.indexOf(first.session.partNumber));
            all << runOf(part, int(first.session.serialNumber),
                         QDateTime(day, cRetests.addSecs(slot++ * 300 + random.bounded(60))), d);
        }
    }
    // Interleaves first runs and retests; stable, so runs with equal start times keep their
    // creation order.
    std::stable_sort(all.begin(), all.end(),
                     [](const tsRun& a, const tsRun& b) { return a.record.startTime < b.record.startTime; });
}

double MeasureLine::normal(double mean, double sd)
{
    // Box–Muller transform from two uniform draws; u1 is kept at or above 1e-12 so log(u1) stays
    // finite when the generator returns 0.
    const double u1 = std::max(1e-12, random.generateDouble());
    const double u2 = random.generateDouble();
    return mean + sd * std::sqrt(-2 * std::log(u1)) * std::cos(2 * M_PI * u2);
}

// Every call draws from random in a fixed order, so adding or reordering a draw changes all later
// runs of a seed.
MeasureLine::tsRun MeasureLine::runOf(int part, int serial, const QDateTime& start, int day)
{
    tsRun run;
    tcRunRecord& record = run.record;
    const quint64 id[2] = {random.generate64(), random.generate64()};
    record.runId = QUuid::fromRfc4122(QByteArray(reinterpret_cast<const char*>(id), sizeof id));
    record.startTime = start;
    record.endTime = start.addSecs(90);
    tcSessionSnapshot& s = record.session;
    s.testName = "USB 3 Interface Board";
    s.description = "Power IO USB 3.0 HDMI Brevlor";
    s.serialNumber = serial;
    s.partNumber = cParts[part];
    s.revision = "B";
    // Part's last two digits and a number that steps every ten days: part 80-004411 on day 23
    // gives 12-11-702.
    s.workOrder = QString("12-%1-%2").arg(cParts[part].right(2)).arg(700 + day / 10);
    const int station = random.bounded(cStations.size());
    s.station = cStations[station];
    s.stationName = cStationNames[station];
    // Board serials follow the station: station 1 gives 1102 here and 2102 below.
    s.mainBoardSerial = 1101 + station;
    s.mainBoardPartNumber = "80-001111";
    // Grows by one for every three runs already made: with six made, insertions is 3.
    s.mainBoardInsertions = 1 + int(all.size()) / 3;
    s.daughterCardSerial = 2101 + station;
    s.daughterCardPartNumber = "80-002222";
    s.daughterCardInsertions = 1 + int(all.size()) / 3;
    tcStepRecord step;
    step.section = "ARM Test Script";
    step.position = 1;
    step.durationMs = 1000 + random.bounded(5000);
    record.steps << step;
    const int mode = random.bounded(100);
    // A draw of 0–11 gives simulation, 12–19 engineering, 20–23 an empty mode and 24–99
    // production.
    run.mode = mode < 12 ? "simulation" : mode < 20 ? "engineering" : mode < 24 ? "" : "production";

    // About one run in a hundred has its 3.3 V rail at 2.9 V, below the 3.135 V low limit; that
    // run skips the rail's normal draw.
    const bool dead = random.bounded(100) == 0;
    // All five are drawn on every run even when measures keeps fewer, so measures does not shift
    // later draws.
    const QVector<tsValue> five = {
        {"VDD_3V3", "V", printed(dead ? 2.9 : normal(3.3, 0.07)), 3.135, 3.465, {}},
        {"VDD_1V8", "V", printed(normal(1.8, 0.03)), day < cHalfMonth ? 1.71 : 1.72, day < cHalfMonth ? 1.89 : 1.88,
         {}},
        {"OFFSET", "mV", printed(normal(-1.0, 2.5)), -5.0, 5.0, {}},
        {"I_CORE", "mA", printed(normal(415, 30)), none(), 450.0, {}},
        {"T_BOARD", QString::fromUtf8("\xc2\xb0" "C"), printed(normal(45, 3)), none(), none(), {}},
    };
    bool failed = false;
    // measures must stay within 0 to 5, as five has no more entries.
    for (int i = 0; i < measures; ++i) {
        tsValue v = five[i];
        const bool limited = v.low || v.high;
        // I_CORE at 462.1 mA, with only a 450 mA high limit, is outside and fails the run.
        const bool outside = (v.low && v.value < *v.low) || (v.high && v.value > *v.high);
        v.outcome = !limited ? "none" : outside ? "fail" : "pass";
        failed = failed || outside;
        run.values << v;
        if (outside)
            record.failures << "ERR0-12 Measurement outside its limits: " + v.name;
    }
    // Only runs with no measurement outside its limits can get the LED failure, about 8 in 100.
    if (!failed && random.bounded(100) < 8)
        record.failures << "ERR260-1 Status LED off";
    record.passed = record.failures.isEmpty();
    record.scriptVersion = "12";
    return run;
}

QString MeasureLine::countedMode(const tsRun& run)
{
    return run.mode.isEmpty() ? QString("production") : run.mode;
}

bool MeasureLine::writeResultsFile(const QString& file, QString* error) const
{
    {
        // The store is destroyed at the end of this block, before the file is opened again below.
        tcResultsStore store(file);
        for (const tsRun& run : all) {
            if (store.store(run.record) != tcResultsStore::eStored) {
                *error = store.lastError();
                return false;
            }
        }
    }
    bool ok = true;
    {
        // A named connection, removed after the block so no QSqlDatabase or QSqlQuery still uses
        // it.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "measureline");
        db.setDatabaseName(file);
        ok = db.open() && db.transaction();
        QSqlQuery mode(db);
        QSqlQuery row(db);
        // The insert takes nine placeholders, matching the nine values bound per row below.
        ok = ok && mode.prepare("UPDATE runs SET run_mode = ? WHERE run_id = ?")
             && row.prepare(QString("INSERT INTO measurements (%1) VALUES (%2)")
                                .arg(tnResultsSchema::cMeasurementColumns, tnResultsSchema::placeholders(9)));
        for (int r = 0; ok && r < all.size(); ++r) {
            const tsRun& run = all[r];
            const QString id = run.record.runId.toString(QUuid::WithoutBraces);
            mode.addBindValue(run.mode);
            mode.addBindValue(id);
            ok = mode.exec();
            for (int i = 0; ok && i < run.values.size(); ++i) {
                const tsValue& v = run.values[i];
                // Position is i + 1; an absent limit binds as a null double; the last value is
                // empty for outcome none and "station" otherwise.
                for (const QVariant& value :
                     {QVariant(id), QVariant(i + 1), QVariant(v.name), QVariant(v.value), QVariant(v.unit),
                      v.low ? QVariant(*v.low) : QVariant(QVariant::Double),
                      v.high ? QVariant(*v.high) : QVariant(QVariant::Double), QVariant(v.outcome),
                      QVariant(v.outcome == "none" ? "" : "station")})
                    row.addBindValue(value);
                ok = row.exec();
            }
        }
        // All three errors are joined, since which object failed is not tracked.
        if (!ok)
            *error = mode.lastError().text() + " " + row.lastError().text() + " " + db.lastError().text();
        ok = ok && db.commit();
    }
    QSqlDatabase::removeDatabase("measureline");
    return ok;
}

// Copies each run id found in the file, stopping at the first copy not reported as eCopied.
bool MeasureLine::copyToServer(const QString& file, const QString& setting, QString* error)
{
    bool ok = true;
    {
        QSqlDatabase from = QSqlDatabase::addDatabase("QSQLITE", "measureline-from");
        from.setDatabaseName(file);
        QSqlDatabase to = QSqlDatabase::addDatabase("QPSQL", "measureline-to");
        // The server connection takes its settings from the setting text, at the administration
        // level.
        tcResultsServer::parse(setting).configure(to, tcResultsServer::eAdministration);
        ok = from.open() && to.open();
        if (!ok)
            *error = from.lastError().text() + " " + to.lastError().text();
        QSqlQuery ids(from);
        ok = ok && ids.exec("SELECT run_id FROM runs");
        tcRunCopy copy;
        while (ok && ids.next()) {
            ok = copy.copy(from, to, ids.value(0).toString()) == tcRunCopy::eCopied;
            if (!ok)
                *error = copy.error().text();
        }
    }
    QSqlDatabase::removeDatabase("measureline-from");
    QSqlDatabase::removeDatabase("measureline-to");
    return ok;
}
