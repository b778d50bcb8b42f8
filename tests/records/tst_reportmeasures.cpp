// The report's measurements section and its run modes: a few runs whose
// figures are worked out by hand, and a line's month of generated runs
// (three stations, five measurements, values outside their limits, runs of
// every mode) in a results file and on the line's server, held to figures
// this test works out from the runs by itself. The CSV export holds
// numbers a program reads as numbers.
#include "measureline.h"
#include "pgserver.h"
#include "recordsample.h"
#include "tccsvimport.h"
#include "tcreportsource.h"
#include "tcresultsreport.h"
#include "tcresultsschema.h"
#include "tcresultsstore.h"
#include <QDir>
#include <QMap>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <QVariant>
#include <cmath>
#include <memory>

// Checks the report's measurements section and its run-mode filtering against figures the test
// works out for itself. initTestCase builds a generated month of runs into a results file, copies
// it to a server when one is reachable, and writes a small hand file of five runs with known
// values; every later test reads from these. Some tests run the report tool as a process and read
// its text, page or CSV output. Others open a source through tnReportSource and call
// tcResultsReport::compute directly. Each row is then compared with truthOf or yieldsOf, which
// work out counts, means, spreads, Cpk and yields straight from the generated runs.
Q_DECLARE_METATYPE(tcReportFilter)

namespace {
// Seed of the generated month; yearStaysBounded takes the next seed, so its year is a different
// line.
constexpr quint32 cSeed = 31;
// Each tool run gets a minute; one that has not finished by then comes back with status -1 and no
// output.
constexpr int cToolTimeoutMs = 60000;
const char* const cDatabase = "fixture_report_measures";
// Which source compute reads: eResultsFile opens resultsFile, eServer opens serverSource; data
// rows carry it as an int.
enum teSource { eResultsFile, eServer };

QString tool()
{
    // The tool's path is read from FIXTURE_BIN_DIR on every call, so the variable must be set
    // before any tool test runs.
    return qEnvironmentVariable("FIXTURE_BIN_DIR") + "/fixture-report";
}

// One tool process's outcome; status stays -1 unless the process finished within the timeout, so a
// check for status 0 fails rather than reading partial output.
struct tsToolRun
{
    int status = -1;
    QString out;
    QString err;
};

tsToolRun runTool(const QStringList& arguments)
{
    QProcess process;
    process.start(tool(), arguments);
    tsToolRun result;
    // On timeout the result goes back untouched: status -1, empty output and error.
    if (!process.waitForFinished(cToolTimeoutMs))
        return result;
    result.status = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// A CSV file of the export as rows of cells; the header first.
QVector<QStringList> csvFile(const QString& name)
{
    // A missing file gives an empty table; csvRow then finds no row, and the checks on its cells
    // fail.
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return tcCsvImport::parse(QString::fromUtf8(file.readAll()));
}

// The row of a CSV table whose first cells are `first`, as a map of its
// header's names to its cells.
QMap<QString, QString> csvRow(const QVector<QStringList>& table, const QStringList& first)
{
    QMap<QString, QString> row;
    // Row 0 is the header, so the search starts at 1. Only the first matching row is taken: first
    // {"total"} matches the row whose cell 0 is total. mid() cuts a short row to fewer cells, and
    // that never equals first.
    for (int r = 1; r < table.size(); ++r) {
        if (table[r].mid(0, first.size()) != first)
            continue;
        // Cells missing from a short row come back empty through value(c); with no match the map
        // stays empty.
        for (int c = 0; c < table[0].size(); ++c)
            row.insert(table[0][c], table[r].value(c));
        break;
    }
    return row;
}

// A number as a program reads it: the C locale, nothing else in the cell.
bool isNumber(const QString& cell, double* value = nullptr)
{
    bool ok = false;
    // The C locale reads "0.8" but not "80%" or "0,8", which is how a cell in another form fails.
    // An empty cell is no number, so callers that allow empty check for it first.
    const double v = QLocale::c().toDouble(cell, &ok);
    if (ok && value)
        *value = v;
    return ok;
}

bool near(double got, double expected, double relative = 1e-9)
{
    // Relative tolerance, but scaled by at least 1, so near zero it turns absolute: expected 0.001
    // with relative 1e-9 allows 1e-9 of difference, not 1e-12.
    return std::abs(got - expected) <= relative * std::max(1.0, std::abs(expected));
}

QString boundText(const std::optional<double>& bound)
{
    // 17 significant digits give each double its own text, so limits that differ only in the last
    // bit make different keys; an absent limit is the word none.
    return bound ? QString::number(*bound, 'g', 17) : QString("none");
}

QString keyOf(const QString& part, const QString& name, const QString& unit, const std::optional<double>& low,
              const std::optional<double>& high)
{
    // The key a measurement row is matched on: part, name, unit and both limits. A measurement
    // whose limits changed makes two keys and so two rows.
    return QStringList{part, name, unit, boundText(low), boundText(high)}.join(" | ");
}

// One measurement's figures, worked out here from its values: the mean as
// their sum over their count, the spread from each value's distance to it.
struct tsTruthRow
{
    // Every selected value, in the order of the runs.
    QVector<double> values;
    // Values per ISO day, compared with the trend's points.
    QMap<QString, QVector<double>> perDay;
    // Start time of each value whose outcome was fail; its size is the fail count, and its newest
    // entries are the outside list.
    QVector<QString> failStarts;
    std::optional<double> low;
    std::optional<double> high;

    double mean() const
    {
        double sum = 0;
        for (double v : values)
            sum += v;
        // truthOf makes a row only when it appends a value, so the count here is never zero.
        return sum / values.size();
    }
    std::optional<double> sd() const
    {
        // One value gives no spread; the simulation hand row expects an empty cell for it.
        if (values.size() < 2)
            return std::nullopt;
        const double m = mean();
        double squares = 0;
        for (double v : values)
            squares += (v - m) * (v - m);
        // Sample deviation, divided by n - 1: 3.2, 3.3 and 3.4 give 0.02 / 2, so 0.1.
        return std::sqrt(squares / (values.size() - 1));
    }
    std::optional<double> cpk() const
    {
        const std::optional<double> s = sd();
        // Cpk needs both limits and a spread; I_CORE, with a high limit only, never has one.
        if (!low || !high || !s)
            return std::nullopt;
        const double m = mean();
        const double toHigh = *high - m;
        const double toLow = m - *low;
        // The nearer limit decides. A mean past a limit makes Cpk negative, as the all hand row
        // gives -1.155 over 8.857.
        return (toHigh < toLow ? toHigh : toLow) / (3 * *s);
    }
};

bool selects(const tcReportFilter& f, const tcRunRecord& r)
{
    const QString day = r.startTime.date().toString(Qt::ISODate);
    // Mirrors the report's filter: days compared as ISO texts, which sort as dates, with an empty
    // bound left open. The station may match either session.station or session.stationName.
    return (f.from.isEmpty() || day >= f.from) && (f.to.isEmpty() || day <= f.to)
           && (f.station.isEmpty() || f.station == r.session.station || f.station == r.session.stationName)
           && (f.workOrder.isEmpty() || f.workOrder == r.session.workOrder)
           && (f.partNumber.isEmpty() || f.partNumber == r.session.partNumber);
}

bool ofMode(const MeasureLine::tsRun& run, const QString& mode)
{
    // An empty mode takes every run; otherwise runs are matched through MeasureLine::countedMode,
    // not the raw run.mode that initTestCase tallies.
    return mode.isEmpty() || MeasureLine::countedMode(run) == mode;
}

QMap<QString, tsTruthRow> truthOf(const QVector<MeasureLine::tsRun>& runs, const tcReportFilter& filter)
{
    // rows[] makes a row on first use. Limits are written again for each value, but they are part
    // of the key, so they never differ within a row.
    QMap<QString, tsTruthRow> rows;
    for (const MeasureLine::tsRun& run : runs) {
        if (!ofMode(run, filter.runMode) || !selects(filter, run.record))
            continue;
        for (const MeasureLine::tsValue& v : run.values) {
            tsTruthRow& row = rows[keyOf(run.record.session.partNumber, v.name, v.unit, v.low, v.high)];
            row.low = v.low;
            row.high = v.high;
            row.values << v.value;
            row.perDay[run.record.startTime.date().toString(Qt::ISODate)] << v.value;
            // Fail starts keep the run's own offset and milliseconds, the form the report's
            // outside list is compared in.
            if (v.outcome == "fail")
                row.failStarts << run.record.startTime.toOffsetFromUtc(run.record.startTime.offsetFromUtc())
                                      .toString(Qt::ISODateWithMs);
        }
    }
    return rows;
}

// The yields over the runs of one mode: each board by its first run of
// that mode, its last so far deciding the final yield.
struct tsYieldTruth
{
    // Every run of the mode, over all boards.
    int runs = 0;
    // Distinct part and serial pairs.
    int boards = 0;
    // Boards whose first run of the mode passed.
    int firstPass = 0;
    // Boards whose last run of the mode passed.
    int finalPass = 0;
};

tsYieldTruth yieldsOf(const QVector<MeasureLine::tsRun>& runs, const QString& mode)
{
    // Boards are keyed by part and serial, so one serial on two parts is two boards. Verdicts
    // follow the order runs() gives, which first() and last() rely on.
    QMap<QPair<QString, qint64>, QVector<bool>> boards;
    for (const MeasureLine::tsRun& run : runs)
        if (ofMode(run, mode))
            boards[{run.record.session.partNumber, run.record.session.serialNumber}] << run.record.passed;
    tsYieldTruth truth;
    // An entry is made only when a verdict is appended, so each list has one at least and first()
    // and last() are defined.
    for (const QVector<bool>& verdicts : qAsConst(boards)) {
        truth.runs += verdicts.size();
        ++truth.boards;
        truth.firstPass += verdicts.first() ? 1 : 0;
        truth.finalPass += verdicts.last() ? 1 : 0;
    }
    return truth;
}

// The runs the hand-worked figures are of: three production runs, a
// simulated one far outside, an engineering one.
struct tsHandRun
{
    int serial;
    const char* mode;
    double vdd;
    double current;
};
// Only serial 4, at 9.9 V and 500 mA, lies outside its limits; the others stay under 3.465 V and
// 450 mA. So only the simulation and all rows have fails.
const tsHandRun cHandRuns[] = {
    {1, "production", 3.2, 400}, {2, "production", 3.3, 410}, {3, "production", 3.4, 420},
    {4, "simulation", 9.9, 500}, {5, "engineering", 3.3, 430},
};
} // namespace

class tst_ReportMeasures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void handWorked_data();
    void handWorked();
    void figures_data();
    void figures();
    void productionYield_data();
    void productionYield();
    void csvNumbers();
    void modeSaid();
    void summaryFilesKeepNoMode();
    void yearStaysBounded();

private:
    // Opens the source under the connection name measures, computes, then removes that connection
    // whether either step failed or not.
    bool compute(teSource source, const tcReportFilter& filter, tcResultsReport& report, QString* why);
    QString writeHandFile();

    // The generated month, made once in initTestCase and read by every test.
    std::unique_ptr<MeasureLine> line;
    QTemporaryDir dir;
    QString resultsFile;
    QString handFile;
    // Empty when no server is reachable; the server rows then skip, giving serverMissing as their
    // reason.
    QString serverSource;
    QString serverMissing;
};

QString tst_ReportMeasures::writeHandFile()
{
    const QString file = dir.filePath("hand.sqlite");
    {
        // The store is destroyed at the end of this block, before the same file is opened through
        // SQL.
        tcResultsStore store(file);
        for (const tsHandRun& h : cHandRuns) {
            // A run passes only when both its values are inside their limits; here that leaves
            // serial 4 alone failed, and only it gets an error text.
            const bool passed = h.vdd < 3.465 && h.current <= 450;
            tcRunRecord record = sampleRunRecord(h.serial, passed,
                                                 passed ? QStringList() : QStringList{"ERR0-12 VDD_3V3 = 9.9 V"});
            // Each run starts 60 seconds times its serial after the time sampleRunRecord gives it.
            record.startTime = record.startTime.addSecs(60 * h.serial);
            // A run not stored gives an empty name, which initTestCase fails on.
            if (store.store(record) != tcResultsStore::eStored)
                return QString();
        }
    }
    {
        // A connection of its own name leaves the default one alone. Its objects must be out of
        // scope before removeDatabase, hence the second block.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "hand");
        db.setDatabaseName(file);
        db.open();
        QSqlQuery ids(db);
        // The store makes its own run ids, so they are looked up by serial to attach each run's
        // mode and measurements.
        ids.exec("SELECT run_id, serial_number FROM runs");
        QMap<int, QString> runIds;
        while (ids.next())
            runIds.insert(ids.value(1).toInt(), ids.value(0).toString());
        for (const tsHandRun& h : cHandRuns) {
            const QString id = runIds.value(h.serial);
            QSqlQuery q(db);
            q.exec(QString("UPDATE runs SET run_mode = '%1' WHERE run_id = '%2'").arg(h.mode, id));
            // VDD_3V3 has both limits. Its outcome is set from the high limit alone; no hand value
            // is below 3.135, so that decides it.
            q.exec(QString("INSERT INTO measurements (%1) VALUES ('%2', 1, 'VDD_3V3', %3, 'V', 3.135, 3.465, '%4',"
                           " 'station')")
                       .arg(tnResultsSchema::cMeasurementColumns, id, QString::number(h.vdd),
                            h.vdd <= 3.465 ? "pass" : "fail"));
            // I_CORE has no low limit (NULL), which leaves its low cell and its Cpk empty in the
            // CSV.
            q.exec(QString("INSERT INTO measurements (%1) VALUES ('%2', 2, 'I_CORE', %3, 'mA', NULL, 450, '%4',"
                           " 'script')")
                       .arg(tnResultsSchema::cMeasurementColumns, id, QString::number(h.current),
                            h.current <= 450 ? "pass" : "fail"));
        }
    }
    // Called after the block ended, so no database or query object still holds the connection.
    QSqlDatabase::removeDatabase("hand");
    return file;
}

void tst_ReportMeasures::initTestCase()
{
    QVERIFY(dir.isValid());
    // The month's shape belongs to MeasureLine; the checks below make sure it holds what the
    // figures must survive.
    line = std::make_unique<MeasureLine>(MeasureLine::tsShape{cSeed, 30, 16, QDate(2026, 11, 2), 5});
    resultsFile = dir.filePath("results.sqlite");
    QString error;
    QVERIFY2(line->writeResultsFile(resultsFile, &error), qPrintable(error));
    handFile = writeHandFile();
    QVERIFY(!handFile.isEmpty());

    // The month has what the figures must survive.
    QMap<QString, int> modes;
    int outside = 0;
    for (const MeasureLine::tsRun& run : line->runs()) {
        // Counted by raw mode, with runs that have none under the empty key.
        ++modes[run.mode];
        for (const MeasureLine::tsValue& v : run.values)
            outside += v.outcome == "fail" ? 1 : 0;
    }
    QVERIFY2(modes.value("simulation") > 20 && modes.value("engineering") > 10 && modes.value("") > 3,
             qPrintable(QStringList(modes.keys()).join(',')));
    // More than 60 values outside their limits, so the fail counts and outside lists are not
    // trivially empty.
    QVERIFY2(outside > 60, qPrintable(QString::number(outside)));

    PgServer server;
    // Without a server the test case still passes; only the server data rows skip.
    if (!server.available()) {
        serverMissing = server.unavailableReason();
        return;
    }
    QVERIFY(server.createDatabase(cDatabase));
    QVERIFY2(MeasureLine::copyToServer(resultsFile, server.setting(cDatabase), &error), qPrintable(error));
    // The copy must hold every run and five measurements for each, as the results file does.
    QCOMPARE(server.value(cDatabase, "SELECT COUNT(*) FROM runs").toInt(), line->runs().size());
    QCOMPARE(server.value(cDatabase, "SELECT COUNT(*) FROM measurements").toInt(), line->runs().size() * 5);
    // The prefix makes tnReportSource open the server rather than a file.
    serverSource = tnReportSource::cServerPrefix + server.setting(cDatabase);
}

bool tst_ReportMeasures::compute(teSource source, const tcReportFilter& filter, tcResultsReport& report, QString* why)
{
    report.filter = filter;
    // && stops at the first failure, leaving why as that step set it.
    bool ok = tnReportSource::open(source == eResultsFile ? resultsFile : serverSource, "measures", why)
              && report.compute(QSqlDatabase::database("measures"), why);
    // Removed every time, so each compute starts with no connection of that name.
    QSqlDatabase::removeDatabase("measures");
    return ok;
}

void tst_ReportMeasures::handWorked_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("mean");
    QTest::addColumn<QString>("sd");
    QTest::addColumn<QString>("min");
    QTest::addColumn<QString>("max");
    QTest::addColumn<int>("fails");
    QTest::addColumn<QString>("cpk");
    // An empty expected text means the cell must be empty; the others are read as numbers.
    // First-pass yield: production 3 of 3 boards gives 1, simulation 0 of 1 gives 0, all 4 of 5
    // gives 0.8.
    QTest::addColumn<QString>("firstPassYield");
    // 3.2, 3.3, 3.4: mean 3.3, deviations 0.1, 0, 0.1, so sd = sqrt(0.02 / 2)
    // = 0.1; Cpk = min(3.465 - 3.3, 3.3 - 3.135) / 0.3 = 0.55.
    QTest::newRow("production") << "production" << 3 << "3.3" << "0.1" << "3.2" << "3.4" << 0 << "0.55" << "1";
    // 9.9 alone: no spread, no Cpk.
    QTest::newRow("simulation") << "simulation" << 1 << "9.9" << "" << "9.9" << "9.9" << 1 << "" << "0";
    // 3.2, 3.3, 3.4, 9.9, 3.3: sum 23.1, mean 4.62; squared deviations
    // 2.0164, 1.7424, 1.4884, 27.8784, 1.7424 = 34.868, / 4 = 8.717;
    // Cpk = min(3.465 - 4.62, 4.62 - 3.135) / (3 sqrt(8.717)) = -1.155 / 8.8573...
    QTest::newRow("all") << "all" << 5 << "4.62" << QString::number(std::sqrt(8.717), 'g', 17) << "3.2" << "9.9" << 1
                         << QString::number(-1.155 / (3 * std::sqrt(8.717)), 'g', 17) << "0.8";
}

// Through the tool, its CSV export read back as numbers.
void tst_ReportMeasures::handWorked()
{
    QFETCH(QString, mode);
    QFETCH(int, count);
    QFETCH(QString, mean);
    QFETCH(QString, sd);
    QFETCH(QString, min);
    QFETCH(QString, max);
    QFETCH(int, fails);
    QFETCH(QString, cpk);
    QFETCH(QString, firstPassYield);
    const QString folder = dir.filePath("hand-" + mode);
    // Each mode writes to its own folder, so one row's CSV files never overwrite another's.
    const tsToolRun run = runTool({handFile, "--mode", mode, "--csv", folder});
    QVERIFY2(run.status == 0, qPrintable(run.err));
    const QVector<QStringList> table = csvFile(folder + "/measurements.csv");
    // The hand runs' part number; the row is found by its first three cells.
    const QMap<QString, QString> vdd = csvRow(table, {"80-004410", "VDD_3V3", "V"});
    QVERIFY2(!vdd.isEmpty(), qPrintable(table.value(0).join(',')));
    QCOMPARE(vdd.value("low"), QString("3.135"));
    QCOMPARE(vdd.value("high"), QString("3.465"));
    QCOMPARE(vdd.value("count").toInt(), count);
    QCOMPARE(vdd.value("fails").toInt(), fails);
    const QPair<QString, QString> figures[] = {{"mean", mean}, {"standard deviation", sd}, {"min", min},
                                               {"max", max}, {"Cpk", cpk}};
    // A figure expected empty must be an empty cell, not zero; the others must read as C-locale
    // numbers within 1e-12 relative.
    for (const auto& [column, expected] : figures) {
        const QString cell = vdd.value(column);
        if (expected.isEmpty()) {
            QVERIFY2(cell.isEmpty(), qPrintable(column + ": " + cell));
            continue;
        }
        double got = 0;
        QVERIFY2(isNumber(cell, &got), qPrintable(column + ": " + cell));
        QVERIFY2(near(got, expected.toDouble(), 1e-12), qPrintable(column + ": " + cell + " not " + expected));
    }
    // A current with a high limit only: its spread, never a Cpk.
    const QMap<QString, QString> current = csvRow(table, {"80-004410", "I_CORE", "mA"});
    QVERIFY(current.value("low").isEmpty());
    QCOMPARE(current.value("Cpk"), QString());
    // 400, 410, 420 have mean 410; deviations 10, 0, 10 give sqrt(200 / 2) = 10.
    if (mode == "production") {
        QCOMPARE(current.value("mean"), QString("410"));
        QCOMPARE(current.value("standard deviation"), QString("10"));
    }
    // The simulated run, failed, is no board of the production yield.
    const QMap<QString, QString> total = csvRow(csvFile(folder + "/yield-per-day.csv"), {"total"});
    // The share is compared as the exact text: 1, 0 or 0.8.
    QCOMPARE(total.value("first-pass yield"), firstPassYield);
    // The runs outside limits, and only those.
    const QVector<QStringList> outside = csvFile(folder + "/measurements-outside.csv");
    // Each VDD fail is one row. Once the simulated run counts, its I_CORE of 500 adds a row too,
    // so simulation and all expect 2 and production 0.
    QCOMPARE(outside.size() - 1, fails + (mode == "production" ? 0 : 1));  // I_CORE 500 too
    // Every row's fifth cell must be 4, the serial of the only run outside limits.
    for (int r = 1; r < outside.size(); ++r)
        QCOMPARE(outside[r].value(4), QString("4"));
}

void tst_ReportMeasures::figures_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<tcReportFilter>("filter");
    // Sets only the mode on a filter whose other fields are given; in the braces below the dates
    // come first, the station third and the part number fifth.
    auto mode = [](const QString& word, tcReportFilter f = tcReportFilter()) {
        f.runMode = word;
        return f;
    };
    const QList<QPair<QString, tcReportFilter>> filters = {
        {"production", mode("production")},
        {"every mode", mode("")},
        {"simulation", mode("simulation")},
        {"engineering", mode("engineering")},
        {"production, second week", mode("production", tcReportFilter{"2026-11-09", "2026-11-15", "", "", ""})},
        {"production, named station", mode("production", tcReportFilter{"", "", "Bench M", "", ""})},
        {"every mode, one part", mode("", tcReportFilter{"", "", "", "", "80-004411"})},
    };
    // Every filter runs against both sources, fourteen rows in all, and both are held to the same
    // truth.
    for (const auto& [sourceName, source] :
         {qMakePair(QString("results file"), int(eResultsFile)), qMakePair(QString("server"), int(eServer))})
        for (const auto& [filterName, filter] : filters)
            QTest::newRow(qPrintable(sourceName + ", " + filterName)) << source << filter;
}

void tst_ReportMeasures::figures()
{
    QFETCH(int, source);
    QFETCH(tcReportFilter, filter);
    // A server row skips, rather than fails, when initTestCase found no server.
    if (source == eServer && serverSource.isEmpty())
        QSKIP(qPrintable(serverMissing));
    tcResultsReport report;
    QString why;
    QVERIFY2(compute(teSource(source), filter, report, &why), qPrintable(why));
    const QMap<QString, tsTruthRow> truth = truthOf(line->runs(), filter);
    QStringList keys;
    for (const auto& row : report.measures.rows)
        keys << keyOf(row.partNumber, row.name, row.unit, row.low, row.high);
    // The report's rows must come in the sorted order of the QMap's keys, none missing and none
    // extra.
    QCOMPARE(keys, QStringList(truth.keys()));
    for (const auto& row : report.measures.rows) {
        const QString key = keyOf(row.partNumber, row.name, row.unit, row.low, row.high);
        const tsTruthRow& t = truth[key];
        QCOMPARE(row.count, t.values.size());
        QVERIFY2(near(row.mean, t.mean(), 1e-12), qPrintable(key));
        // A row of one value must have no spread in the report either.
        QCOMPARE(row.sd.has_value(), t.sd().has_value());
        if (row.sd)
            QVERIFY2(near(*row.sd, *t.sd()), qPrintable(QString("%1: sd %2, by hand %3").arg(key).arg(*row.sd).arg(*t.sd())));
        // Compared exactly: min and max are values themselves, not sums.
        QCOMPARE(row.min, *std::min_element(t.values.begin(), t.values.end()));
        QCOMPARE(row.max, *std::max_element(t.values.begin(), t.values.end()));
        QCOMPARE(row.fails, t.failStarts.size());
        QCOMPARE(row.cpk.has_value(), t.cpk().has_value());
        if (row.cpk)
            QVERIFY2(near(*row.cpk, *t.cpk()), qPrintable(key));
        // Every value is in one bin.
        int binned = 0;
        for (int count : row.bins)
            binned += count;
        // Each value lies in one bin, so the bins add up to the count.
        QCOMPARE(binned, row.count);
        QCOMPARE(row.bins.size(), int(tcMeasureStats::cBins));
        // A month is a point per day.
        QCOMPARE(row.trend.size(), t.perDay.size());
        for (const auto& point : row.trend) {
            // Looked up by the point's firstDay, the ISO day it covers.
            const QVector<double> day = t.perDay.value(point.firstDay);
            QCOMPARE(point.count, day.size());
            QCOMPARE(point.min, *std::min_element(day.begin(), day.end()));
            QCOMPARE(point.max, *std::max_element(day.begin(), day.end()));
        }
        // The latest runs outside limits, at most a page of them.
        QVector<QString> latest = t.failStarts;
        // Newest first by comparing texts; ISO texts in the same offset sort as times.
        std::sort(latest.begin(), latest.end(), std::greater<QString>());
        // Cut to cMaxOutside, the most the report lists.
        latest.resize(std::min(int(latest.size()), int(tcMeasureStats::cMaxOutside)));
        QVector<QString> listed;
        for (const auto& o : row.outside) {
            listed << o.start;
            // Each listed value must really lie past a limit it has.
            QVERIFY2((row.low && o.value < *row.low) || (row.high && o.value > *row.high), qPrintable(key));
        }
        // The same starts in the same order.
        QCOMPARE(listed, latest);
    }
}

void tst_ReportMeasures::productionYield_data()
{
    QTest::addColumn<int>("source");
    QTest::newRow("results file") << int(eResultsFile);
    QTest::newRow("server") << int(eServer);
}

// Simulated and engineering runs never count in the production yield: a
// board is counted by its first production run, or not at all.
void tst_ReportMeasures::productionYield()
{
    QFETCH(int, source);
    if (source == eServer && serverSource.isEmpty())
        QSKIP(qPrintable(serverMissing));
    // Production, simulation, and an empty mode for every run.
    for (const QString& mode : {QString("production"), QString("simulation"), QString()}) {
        tcReportFilter filter;
        filter.runMode = mode;
        tcResultsReport report;
        QString why;
        QVERIFY2(compute(teSource(source), filter, report, &why), qPrintable(why));
        const tsYieldTruth truth = yieldsOf(line->runs(), mode);
        QCOMPARE(report.totalRuns, truth.runs);
        QCOMPARE(report.total.runs, truth.runs);
        QCOMPARE(report.total.boards, truth.boards);
        QCOMPARE(report.total.firstPass, truth.firstPass);
        QCOMPARE(report.total.finalPass, truth.finalPass);
        int failed = 0;
        for (const MeasureLine::tsRun& run : line->runs())
            failed += ofMode(run, mode) && !run.record.passed ? 1 : 0;
        QCOMPARE(report.failedRuns, failed);
    }
    // The month's other runs would change the figures: they are there.
    QVERIFY(yieldsOf(line->runs(), "production").runs < yieldsOf(line->runs(), QString()).runs);
}

// Every figure of every CSV file is a number a program reads (or empty
// where there is none); no share is a percent text, no count and its
// maximum share a cell; texts that look like formulas stay texts.
void tst_ReportMeasures::csvNumbers()
{
    const QString folder = dir.filePath("csv-month");
    const tsToolRun run = runTool({resultsFile, "--csv", folder});
    QVERIFY2(run.status == 0, qPrintable(run.err));
    // Columns holding text, exempt from the number check; every other cell must be empty or a
    // number.
    const QSet<QString> textColumns = {"group", "code", "text", "part number", "last run", "stations", "section",
                                       "board", "station", "measurement", "unit", "start", "item", "value"};
    const QStringList files = QDir(folder).entryList({"*.csv"});
    // The files every export must have; others it writes are checked too.
    QVERIFY2(files.contains("measurements.csv") && files.contains("measurements-outside.csv")
                 && files.contains("yield-per-day.csv") && files.contains("fixture-wear.csv")
                 && files.contains("about.csv"),
             qPrintable(files.join(',')));
    for (const QString& name : files) {
        const QVector<QStringList> table = csvFile(folder + "/" + name);
        QVERIFY2(table.size() > 1, qPrintable(name));
        for (int r = 1; r < table.size(); ++r) {
            for (int c = 0; c < table[0].size(); ++c) {
                const QString cell = table[r].value(c);
                // No cell may be a percent, a count over its maximum such as 3 / 500, or a text
                // starting with an apostrophe.
                QVERIFY2(!cell.endsWith('%') && !cell.contains(" / ") && !cell.startsWith('\''),
                         qPrintable(name + ": " + cell));
                // The total row's first cell says it is the total.
                if (textColumns.contains(table[0][c]) || (c == 0 && cell == "total") || name == "about.csv")
                    continue;
                // Checked in the C locale, so "0.8" passes where "80%" or "0,8" fails.
                QVERIFY2(cell.isEmpty() || isNumber(cell), qPrintable(name + " " + table[0][c] + ": " + cell));
            }
        }
    }
    // The production yield's total, as the share itself.
    const tsYieldTruth truth = yieldsOf(line->runs(), "production");
    const QMap<QString, QString> total = csvRow(csvFile(folder + "/yield-per-day.csv"), {"total"});
    double share = 0;
    QVERIFY(isNumber(total.value("first-pass yield"), &share));
    // The share is a fraction, such as 0.8, not 80.
    QVERIFY(near(share, double(truth.firstPass) / truth.boards, 1e-15));
    QCOMPARE(total.value("boards").toInt(), truth.boards);
    // A count and its maximum in two columns.
    const QVector<QStringList> wear = csvFile(folder + "/fixture-wear.csv");
    // The count and its maximum sit in separate columns.
    QCOMPARE(wear.value(0), (QStringList{"board", "serial", "station", "insertions", "maximum", "of maximum"}));
    QCOMPARE(wear.value(1).value(4), QString("500"));
    // A value below zero is a number, not a formula made text.
    tcReportFilter production;
    production.runMode = "production";
    const QMap<QString, tsTruthRow> measured = truthOf(line->runs(), production);
    const QMap<QString, QString> offset =
        csvRow(csvFile(folder + "/measurements.csv"), {MeasureLine::cParts[0], "OFFSET", "mV"});
    // OFFSET's key has limits -5 and 5, so its low cell must print as -5.
    const tsTruthRow& t = measured[keyOf(MeasureLine::cParts[0], "OFFSET", "mV", -5.0, 5.0)];
    // A negative minimum must start with a bare minus sign.
    QVERIFY2(offset.value("min").startsWith('-'), qPrintable(offset.value("min")));
    QCOMPARE(offset.value("min").toDouble(), *std::min_element(t.values.begin(), t.values.end()));
    QCOMPARE(offset.value("low"), QString("-5"));
    double mean = 0;
    QVERIFY(isNumber(offset.value("mean"), &mean));
    QVERIFY(near(mean, t.mean(), 1e-15));
    // Fails beyond the listed ones, never below zero: fewer fails than cMaxOutside give 0.
    QCOMPARE(offset.value("unlisted fails").toInt(),
             std::max(0, int(t.failStarts.size()) - int(tcMeasureStats::cMaxOutside)));
    // A current that fails often: the list is bounded, the rest counted.
    const QMap<QString, QString> current =
        csvRow(csvFile(folder + "/measurements.csv"), {MeasureLine::cParts[0], "I_CORE", "mA"});
    // I_CORE's key has no low limit and a high of 450.
    const int currentFails = measured[keyOf(MeasureLine::cParts[0], "I_CORE", "mA", std::nullopt, 450.0)]
                                 .failStarts.size();
    // The fail count must pass the list's bound, or the unlisted count below proves nothing.
    QVERIFY2(currentFails > int(tcMeasureStats::cMaxOutside), qPrintable(QString::number(currentFails)));
    QCOMPARE(current.value("fails").toInt(), currentFails);
    QCOMPARE(current.value("unlisted fails").toInt(), currentFails - int(tcMeasureStats::cMaxOutside));
    // The section times in seconds with their milliseconds.
    const QVector<QStringList> sections = csvFile(folder + "/section-times.csv");
    QVERIFY(sections.size() > 1);
    double median = 0;
    // The fifth cell of the first row is read as seconds; between 1 and 6 rules out milliseconds,
    // which would run into the thousands.
    QVERIFY(isNumber(sections[1].value(4), &median));
    QVERIFY(median > 1 && median < 6);
}

// Text, page and CSV export each say which runs they count.
void tst_ReportMeasures::modeSaid()
{
    // With no --mode the tool counts production runs only and says so.
    const tsToolRun production = runTool({resultsFile});
    QVERIFY2(production.status == 0, qPrintable(production.err));
    QVERIFY2(production.out.contains("\nMode: production runs only (--mode all counts every run)\n"),
             qPrintable(production.out.left(800)));
    QVERIFY(production.out.contains("Measurements per part number"));
    QVERIFY(production.out.contains("Runs outside limits"));
    const tsToolRun all = runTool({resultsFile, "--mode", "all"});
    QVERIFY(all.out.contains("\nMode: all runs (production, engineering and simulation)\n"));
    const tsToolRun simulation = runTool({resultsFile, "--mode", "simulation"});
    QVERIFY(simulation.out.contains("\nMode: simulation runs only"));
    const int simulated = int(std::count_if(line->runs().begin(), line->runs().end(),
                                            [](const MeasureLine::tsRun& r) { return r.mode == "simulation"; }));
    // The runs line must give exactly the simulated runs.
    QVERIFY2(simulation.out.contains(QString("\nRuns: %1\n").arg(simulated)), qPrintable(simulation.out.left(400)));

    const QString page = dir.filePath("mode.html");
    QCOMPARE(runTool({resultsFile, "--mode", "engineering", "--html", page}).status, 0);
    QFile html(page);
    QVERIFY(html.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(html.readAll());
    QVERIFY(text.contains("Mode: engineering runs only"));
    // Each chart of a measurement draws each of its limits: dashed, named.
    tcReportFilter engineering;
    engineering.runMode = "engineering";
    int limits = 0;
    for (const tsTruthRow& row : truthOf(line->runs(), engineering))
        limits += (row.low ? 1 : 0) + (row.high ? 1 : 0);
    QVERIFY(limits > 10);
    // Two charts per measurement, so each limit appears twice: a measurement with both limits adds
    // four dashed lines and four labels.
    QCOMPARE(text.count("stroke-width=\"2\" stroke-dasharray=\"6 3\""), 2 * limits);
    QCOMPARE(text.count(">LSL</text>") + text.count(">USL</text>"), 2 * limits);
    // One histogram and one trend per measurement row.
    QCOMPARE(text.count("-histogram\""), truthOf(line->runs(), engineering).size());
    QCOMPARE(text.count("-trend\""), truthOf(line->runs(), engineering).size());

    const QString folder = dir.filePath("csv-mode");
    QCOMPARE(runTool({resultsFile, "--mode", "simulation", "--csv", folder}).status, 0);
    QCOMPARE(csvRow(csvFile(folder + "/about.csv"), {"mode"}).value("value"), QString("simulation"));
    QCOMPARE(csvRow(csvFile(folder + "/about.csv"), {"runs"}).value("value").toInt(), simulated);

    // Modes are matched case by case; a capital P is refused with status 2.
    const tsToolRun wrong = runTool({resultsFile, "--mode", "Production"});
    QCOMPARE(wrong.status, 2);
    QVERIFY2(wrong.err.contains("--mode takes one of: production, engineering, simulation, all"), qPrintable(wrong.err));
}

// The summary files keep no mode: every run is counted, the header says
// so, and a mode that would choose fewer runs is refused.
void tst_ReportMeasures::summaryFilesKeepNoMode()
{
    QTemporaryDir logs;
    QFile file(logs.filePath("WO 12-34-567 12-04-26 0242AC110002.log"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("LogEntry7,USB 3 Interface Board,5,Power IO,12,,True,,12/4/2026 4:30:15 PM,12-34-567,4321,12,1234,3,"
               "80-004410\r\n");
    file.close();
    // The folder of summary logs is the source.
    const tsToolRun run = runTool({logs.path()});
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QVERIFY2(run.out.contains("\nMode: not kept in the summary files; every run is counted, whatever its mode\n"),
             qPrintable(run.out));
    // The one log line counts as one run.
    QVERIFY(run.out.contains("\nRuns: 1\n"));
    QCOMPARE(runTool({logs.path(), "--mode", "all"}).status, 0);
    // Choosing simulation would count fewer runs, so it is refused with status 2.
    const tsToolRun refused = runTool({logs.path(), "--mode", "simulation"});
    QCOMPARE(refused.status, 2);
    QVERIFY2(refused.err.contains("the summary files keep no run mode"), qPrintable(refused.err));
    const QString folder = dir.filePath("csv-summary");
    QCOMPARE(runTool({logs.path(), "--csv", folder}).status, 0);
    QCOMPARE(csvRow(csvFile(folder + "/about.csv"), {"mode"}).value("value"), QString("not kept"));
}

// A year of runs: each measurement's trend takes days together, so its
// points stay few, and the page stays small.
void tst_ReportMeasures::yearStaysBounded()
{
    // A year of runs, from a seed other than the month's.
    const MeasureLine year(MeasureLine::tsShape{cSeed + 1, 365, 3, QDate(2026, 1, 1), 2});
    const QString file = dir.filePath("year.sqlite");
    QString error;
    QVERIFY2(year.writeResultsFile(file, &error), qPrintable(error));
    tcResultsReport report;
    report.filter.runMode = "production";
    QVERIFY(tnReportSource::open(file, "year", &error));
    QVERIFY2(report.compute(QSqlDatabase::database("year"), &error), qPrintable(error));
    QSqlDatabase::removeDatabase("year");
    QVERIFY(!report.measures.rows.isEmpty());
    int long_ = 0;
    for (const auto& row : report.measures.rows) {
        // The rail whose limits changed on the 15th has a short row too.
        const qint64 span = QDate::fromString(row.trend.first().firstDay, Qt::ISODate)
                                .daysTo(QDate::fromString(row.trend.last().firstDay, Qt::ISODate));
        // A row spanning more than cMaxTrendPoints days must merge days into points.
        const bool longRow = span > tcMeasureStats::cMaxTrendPoints;
        long_ += longRow ? 1 : 0;
        // A long row keeps at most the cap and more than half of it; a shorter row keeps one point
        // per day.
        QVERIFY2(row.trend.size() <= tcMeasureStats::cMaxTrendPoints
                     && (!longRow || row.trend.size() > tcMeasureStats::cMaxTrendPoints / 2),
                 qPrintable(QString::number(row.trend.size())));
        int counted = 0;
        for (const auto& point : row.trend) {
            counted += point.count;
            // Points cover more than one day exactly when the row is long.
            QCOMPARE(point.days > 1, longRow);
        }
        // Merging days loses no value: the points' counts add up to the row's.
        QCOMPARE(counted, row.count);
        QVERIFY(row.outside.size() <= tcMeasureStats::cMaxOutside);
    }
    // At least two long rows, so the merging is really exercised.
    QVERIFY(long_ >= 2);
    const QString page = dir.filePath("year.html");
    QCOMPARE(runTool({file, "--html", page}).status, 0);
    // Even a year's page must stay under 400 KiB.
    QVERIFY2(QFileInfo(page).size() < 400 * 1024, qPrintable(QString::number(QFileInfo(page).size())));
}

// Runs the private slots in declaration order, initTestCase first, with no GUI.
QTEST_GUILESS_MAIN(tst_ReportMeasures)
#include "tst_reportmeasures.moc"
