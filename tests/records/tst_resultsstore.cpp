// The station's results file: rows of a run, its schema version, a damaged
// file moved aside, and board text that never changes a statement.
#include "common/testenv.h"
#include "recordsample.h"
#include "tcasideoffer.h"
#include "tcreportsource.h"
#include "tcresultsreport.h"
#include "tcresultsschema.h"
#include "tcresultsstore.h"
#include <QDir>
#include <QFile>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>
#include <memory>

namespace {
// The one connection name shared by every Reader. Readers are made one after another, each ended
// before the next, so two never share the name.
const char* const cReader = "reader";

// A fresh connection of its own, opened after the store has let go.
class Reader
{
public:
    // Opens the file under cReader. The result of open is not checked: a file that fails to open
    // shows up as warnings and empty columns in column().
    explicit Reader(const QString& file)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", cReader);
        db.setDatabaseName(file);
        db.open();
    }
    // The handle made in the constructor is already gone by now, so the connection can be removed
    // without still being in use.
    ~Reader() { QSqlDatabase::removeDatabase(cReader); }

    // Prepares the statement and binds the given values in order to its ? marks. It returns the
    // first column of every row, or an empty list when the statement fails, after logging the
    // driver's error.
    QVariantList column(const QString& sql, const QVariantList& binds = QVariantList()) const
    {
        QSqlQuery query(QSqlDatabase::database(cReader));
        query.prepare(sql);
        for (const QVariant& value : binds)
            query.addBindValue(value);
        if (!query.exec())
            qWarning() << query.lastError().text();
        QVariantList values;
        while (query.next())
            values << query.value(0);
        return values;
    }
    // The first column of the first row. With no rows it is an invalid QVariant, which reads as 0
    // or an empty string.
    QVariant value(const QString& sql, const QVariantList& binds = QVariantList()) const
    {
        return column(sql, binds).value(0);
    }
    // Runs a statement with nothing bound and reports whether it succeeded. It is used to build
    // files in an older schema, one statement at a time.
    bool exec(const QString& sql) const { return QSqlQuery(QSqlDatabase::database(cReader)).exec(sql); }
};

// The run id as the run_id columns hold it: no braces, so it can be bound and compared as text.
QString id(const tcRunRecord& record)
{
    return record.runId.toString(QUuid::WithoutBraces);
}
} // namespace

class tst_ResultsStore : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row, giving each one a fresh folder and an
    // empty file path.
    void init();
    // Deleting the QTemporaryDir removes the folder, with every results file and aside copy in it.
    void cleanup();
    void fileColumnsNameWrittenFiles_data();
    void fileColumnsNameWrittenFiles();
    void runStepsAndFailures();
    void everyRunInTheOutboxOnce();
    void schemaVersion();
    void sectionTimesWithTheRun();
    void olderFileMigrated();
    void stationNameStored_data();
    void stationNameStored();
    void version2FileGetsTheNameColumn();
    void operatorStored_data();
    void operatorStored();
    void version3FileGetsTheOperatorColumns();
    void measurementRowStored_data();
    void measurementRowStored();
    void measurementsInOrderWithTheirRun();
    void traceStored_data();
    void traceStored();
    void version4FileGetsMeasurementsAndTrace();
    void version4FileMovedAsideOffersItsRuns();
    void newerSchemaIsLeftAlone();
    void damagedFileMovedAside_data();
    void damagedFileMovedAside();
    void boardTextIsOnlyAValue_data();
    void boardTextIsOnlyAValue();
    void unwritableFolderFails();

private:
    // A pointer, so that init can replace the folder for each test.
    std::unique_ptr<QTemporaryDir> dir;
    QString file;
};

void tst_ResultsStore::init()
{
    dir = std::make_unique<QTemporaryDir>();
    file = dir->filePath("results.sqlite");
}

void tst_ResultsStore::cleanup()
{
    dir.reset();
}

void tst_ResultsStore::runStepsAndFailures()
{
    // The failures are given as full error texts, and each one's code is the part before its first
    // blank.
    const tcRunRecord record =
        sampleRunRecord(57, false, {"ERR250-2 HDMI output error", "ERR0-4 Did not power on"}, 3);
    {
        // The store lives in its own block, so it has let go of the file before the Reader opens
        // it.
        tcResultsStore store(file);
        QCOMPARE(store.store(record), tcResultsStore::eStored);
    }
    Reader db(file);
    const QString where = " FROM runs WHERE run_id = ?";
    QCOMPARE(db.value("SELECT serial_number" + where, {id(record)}).toInt(), 57);
    QCOMPARE(db.value("SELECT passed" + where, {id(record)}).toInt(), 0);
    // The two codes are joined by a blank in the order the failures were given: "ERR250-2 ERR0-4".
    QCOMPARE(db.value("SELECT failure_codes" + where, {id(record)}).toString(), QString("ERR250-2 ERR0-4"));
    QCOMPARE(db.value("SELECT work_order" + where, {id(record)}).toString(), QString("12-34-567"));
    QCOMPARE(db.value("SELECT revision" + where, {id(record)}).toString(), QString("B"));
    QCOMPARE(db.value("SELECT station" + where, {id(record)}).toString(), QString("0242AC110002"));
    QCOMPARE(db.value("SELECT main_board_insertions" + where, {id(record)}).toInt(), 3);
    // Only the first 19 characters are compared, so the seconds fraction and the time offset after
    // them do not matter.
    QCOMPARE(db.value("SELECT start_time" + where, {id(record)}).toString().left(19), QString("2026-12-04T16:39:15"));
    QCOMPARE(db.column("SELECT section FROM steps WHERE run_id = ? ORDER BY position", {id(record)}),
             (QVariantList{"Power Override Test", "HDMI Output", "Boot-up and Login"}));
    // The three steps' durations are 100, 101 and 102 in position order.
    QCOMPARE(db.column("SELECT duration_ms FROM steps WHERE run_id = ? ORDER BY position", {id(record)}),
             (QVariantList{100, 101, 102}));
    QCOMPARE(db.column("SELECT text FROM failures WHERE run_id = ? ORDER BY position", {id(record)}),
             (QVariantList{"ERR250-2 HDMI output error", "ERR0-4 Did not power on"}));
    // The code column keeps each failure's code apart, in the same order as the texts.
    QCOMPARE(db.column("SELECT code FROM failures WHERE run_id = ? ORDER BY position", {id(record)}),
             (QVariantList{"ERR250-2", "ERR0-4"}));
}

void tst_ResultsStore::fileColumnsNameWrittenFiles_data()
{
    QTest::addColumn<QStringList>("written");
    // The run stopped before the image was captured, so no image file exists.
    QTest::newRow("run ended before the capture") << QStringList{"status", "console", "summary"};
    QTest::newRow("every file") << QStringList{"status", "console", "image", "summary"};
    QTest::newRow("no file could be written") << QStringList();
}

// A row names a run's file only when that file was written.
void tst_ResultsStore::fileColumnsNameWrittenFiles()
{
    QFETCH(QStringList, written);
    // The folder ends in a slash, and nameFiles names the run's files under that folder.
    tcRunRecord record = sampleRunRecord(58, true);
    record.session.logDirectory = dir->path() + "/";
    record.nameFiles({"Connection", "Console", "USB3"});
    const QMap<QString, QString> files = {{"status", record.statusLogFile},
                                          {"console", record.consoleLogFile},
                                          {"image", record.imageFileName(true)},
                                          {"summary", record.summaryFile}};
    for (const QString& kind : written) {
        // Opening for writing makes an empty file; whether the file exists is all the store sees.
        QFile made(files[kind]);
        QVERIFY(made.open(QIODevice::WriteOnly));
    }
    {
        tcResultsStore store(file);
        QCOMPARE(store.store(record), tcResultsStore::eStored);
    }
    Reader db(file);
    const QMap<QString, QString> columns = {
        {"status", "status_log_file"}, {"console", "console_log_file"}, {"image", "image_file"}, {"summary", "summary_file"}};
    for (auto column = columns.cbegin(); column != columns.cend(); ++column) {
        // A file that was not written must leave its column empty. A file that was written must
        // leave its full path.
        const QString expected = written.contains(column.key()) ? files[column.key()] : QString("");
        QCOMPARE(db.value("SELECT " + column.value() + " FROM runs WHERE run_id = ?", {id(record)}).toString(),
                 expected);
    }
}

void tst_ResultsStore::everyRunInTheOutboxOnce()
{
    QStringList ids;
    {
        tcResultsStore store(file);
        for (int i = 0; i < 3; ++i) {
            // Each sample run has three steps, so three runs make 9 step rows.
            const tcRunRecord record = sampleRunRecord(100 + i, true);
            ids << id(record);
            QCOMPARE(store.store(record), tcResultsStore::eStored);
        }
        // The same run twice is refused, not doubled.
        tcRunRecord again = sampleRunRecord(100, true);
        // A new record that carries the first run's id.
        again.runId = QUuid(ids.first());
        // The repeated id is refused as a whole. The counts below show that it added neither a
        // run, nor steps, nor a second outbox row.
        QCOMPARE(store.store(again), tcResultsStore::eFailed);
    }
    Reader db(file);
    QCOMPARE(db.value("SELECT COUNT(*) FROM runs").toInt(), 3);
    QCOMPARE(db.value("SELECT COUNT(*) FROM steps").toInt(), 9);
    QVariantList outbox;
    for (const QString& one : ids)
        outbox << one;
    // Sorted as text, to match the query's ORDER BY run_id.
    std::sort(outbox.begin(), outbox.end(), [](const QVariant& a, const QVariant& b) {
        return a.toString() < b.toString();
    });
    QCOMPARE(db.column("SELECT run_id FROM outbox ORDER BY run_id"), outbox);
}

void tst_ResultsStore::schemaVersion()
{
    {
        tcResultsStore store(file);
        QCOMPARE(store.store(sampleRunRecord(1, true)), tcResultsStore::eStored);
    }
    // The version is read by another process after the store has closed, so it is the one on the
    // disk.
    QCOMPARE(TestEnv::queriedElsewhere(file, "SELECT version FROM schema_version"),
             QStringList{QString::number(tnResultsSchema::cVersion)});
}

// Each section's time in the run, its steps added up, in the run's own
// transaction: a refused run leaves none.
void tst_ResultsStore::sectionTimesWithTheRun()
{
    // Seven steps cycle through the three sections with durations of 100 to 106. Power Override
    // Test gets 100, 103 and 106; HDMI Output gets 101 and 104; Boot-up and Login gets 102 and
    // 105.
    const tcRunRecord record = sampleRunRecord(58, true, {}, 7);
    {
        tcResultsStore store(file);
        QCOMPARE(store.store(record), tcResultsStore::eStored);
        tcRunRecord again = sampleRunRecord(59, true, {}, 7);
        again.runId = record.runId;
        // The second record reuses the first run's id, so it is refused and its section times with
        // it.
        QCOMPARE(store.store(again), tcResultsStore::eFailed);
    }
    Reader db(file);
    QCOMPARE(db.column("SELECT section FROM section_times WHERE run_id = ? ORDER BY section", {id(record)}),
             (QVariantList{"Boot-up and Login", "HDMI Output", "Power Override Test"}));
    QCOMPARE(db.column("SELECT duration_ms FROM section_times WHERE run_id = ? ORDER BY section", {id(record)}),
             (QVariantList{102 + 105, 101 + 104, 100 + 103 + 106}));
    // Three rows in all: the refused run added none.
    QCOMPARE(db.value("SELECT COUNT(*) FROM section_times").toInt(), 3);
}

namespace {
// Computes the report straight from the file under its own connection name. If opening or
// computing fails, it warns and returns the report as far as it got.
tcResultsReport reportOf(const QString& file)
{
    tcResultsReport report;
    {
        QString error;
        if (!tnReportSource::open(file, "older-report", &error)
            || !report.compute(QSqlDatabase::database("older-report"), &error))
            qWarning() << "report failed:" << error;
    }
    // Removed after the block has ended every handle to the connection.
    QSqlDatabase::removeDatabase("older-report");
    return report;
}

// One line per section, "section runs median p90", so whole reports compare as simple lists.
QVariantList sectionRows(const tcResultsReport& report)
{
    QVariantList rows;
    for (const tcResultsReport::tsSection& s : report.sections)
        rows << QString("%1 %2 %3 %4").arg(s.section).arg(s.runs).arg(s.medianMs).arg(s.p90Ms);
    return rows;
}
} // namespace

// A file an older program wrote: the report reads it as it is, and the
// station's next run brings it to the current version, each older run's
// section times filled in once from its steps, its place in the outbox kept.
void tst_ResultsStore::olderFileMigrated()
{
    // Two run ids of runs that an older program stored.
    const QStringList older = {QUuid::createUuid().toString(QUuid::WithoutBraces),
                               QUuid::createUuid().toString(QUuid::WithoutBraces)};
    {
        Reader db(file);
        // Each statement of the version 1 schema, then two runs in it: serials 300 and 301, with
        // the same step times.
        QStringList statements = version1Schema(true);
        statements << version1Run(older[0], 300, true) << version1Run(older[1], 301, true);
        for (const QString& statement : statements)
            QVERIFY2(db.exec(statement), qPrintable(statement));
    }
    // The report reads the file before any store has opened it.
    const QVariantList fromSteps = sectionRows(reportOf(file));
    // Both old runs have the same times, so each section's median and 90th percentile are equal:
    // 360, 250 and 140 milliseconds.
    QCOMPARE(fromSteps, (QVariantList{"Boot-up and Login 2 360 360", "HDMI Output 2 250 250",
                                      "Power Override Test 2 140 140"}));
    {
        Reader db(file);
        // Reading for the report changed nothing: the file is still version 1 and has no
        // section_times table.
        QCOMPARE(db.value("SELECT version FROM schema_version").toInt(), 1);
        QVERIFY(db.column("SELECT name FROM sqlite_master WHERE name = 'section_times'").isEmpty());
    }

    // Three steps, one per section, with 100, 101 and 102 milliseconds.
    const tcRunRecord record = sampleRunRecord(302, true, {}, 3);
    {
        tcResultsStore store(file);
        QCOMPARE(store.store(record), tcResultsStore::eStored);
    }
    Reader db(file);
    QCOMPARE(db.column("SELECT version FROM schema_version"), QVariantList{tnResultsSchema::cVersion});
    // Both older runs and the new one hold an empty station name.
    QCOMPARE(db.column("SELECT station_name FROM runs ORDER BY serial_number"), (QVariantList{"", "", ""}));
    // Ordered by section name: Boot-up and Login 360, HDMI Output 250, Power Override Test 140.
    QCOMPARE(db.column("SELECT duration_ms FROM section_times WHERE run_id = ? ORDER BY section", {older[1]}),
             (QVariantList{360, 250, 140}));
    // Three sections for each of the two migrated runs, plus three for the new run.
    QCOMPARE(db.value("SELECT COUNT(*) FROM section_times").toInt(), 3 + 3 + 3);
    // The two older runs keep their outbox rows beside the new run's.
    QCOMPARE(db.value("SELECT COUNT(*) FROM outbox").toInt(), 3);
    QCOMPARE(db.value("SELECT COUNT(*) FROM runs").toInt(), 3);
    // Opened again: filled once, not twice.
    {
        tcResultsStore store(file);
        QCOMPARE(store.store(sampleRunRecord(303, true, {}, 3)), tcResultsStore::eStored);
    }
    // A fourth run adds only its own three rows, 12 in all. The older runs are not filled again.
    QCOMPARE(db.value("SELECT COUNT(*) FROM section_times").toInt(), 4 * 3);
    // Two runs at 360 and two at 102 give Boot-up and Login a median of 102 and a 90th percentile
    // of 360.
    QCOMPARE(sectionRows(reportOf(file)),
             (QVariantList{"Boot-up and Login 4 102 360", "HDMI Output 4 101 250", "Power Override Test 4 100 140"}));
}

void tst_ResultsStore::stationNameStored_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("no name") << "";
    QTest::newRow("a name") << "Line 2 bench A";
    // A quote and a statement in the name must come back as plain text, with the runs table still
    // there.
    QTest::newRow("quote and statement") << "x'); DROP TABLE runs; --";
}

// The station's name goes into its own column beside the address, which
// keeps naming the station and its summary file; read back by another
// process from the disk.
void tst_ResultsStore::stationNameStored()
{
    QFETCH(QString, name);
    tcRunRecord record = sampleRunRecord(61, true);
    // The record keeps its sample station address, 0242AC110002, and only the name is set.
    record.session.stationName = name;
    {
        tcResultsStore store(file);
        QCOMPARE(store.store(record), tcResultsStore::eStored);
    }
    QCOMPARE(TestEnv::queriedElsewhere(file, "SELECT station || '|' || station_name FROM runs"),
             QStringList{"0242AC110002|" + name});
    // In SQLite, joining text to NULL with || gives NULL. This count tells an empty name apart
    // from a missing one.
    QCOMPARE(TestEnv::queriedElsewhere(file, "SELECT COUNT(*) FROM runs WHERE station_name IS NULL"),
             QStringList{"0"});
}

namespace {
// The keys under which the report groups runs by station, in the report's order.
QStringList stationsOf(const tcResultsReport& report)
{
    QStringList keys;
    for (const tcResultsReport::tsYield& y : report.byStation)
        keys << y.key;
    return keys;
}
} // namespace

// A file of the version before station names: the report reads it as it
// is, its runs under their address; the station's next run gives it the
// column in place, the runs before with an empty name, and the next one
// with the station's name.
void tst_ResultsStore::version2FileGetsTheNameColumn()
{
    const QString older = QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        Reader db(file);
        QStringList statements = version2Schema(true);
        // A version 1 run fits the version 2 schema, which has no column for its name.
        statements << version1Run(older, 300, true);
        for (const QString& statement : statements)
            QVERIFY2(db.exec(statement), qPrintable(statement));
    }
    // Before the upgrade, the run shows under its address.
    QCOMPARE(stationsOf(reportOf(file)), QStringList{"0242AC110002"});

    tcRunRecord named = sampleRunRecord(301, false, {"ERR250-2 HDMI output error"});
    // A second station, with a name, whose row must keep both values.
    named.session.station = "0242AC110005";
    named.session.stationName = "Bench A";
    {
        tcResultsStore store(file);
        QCOMPARE(store.store(named), tcResultsStore::eStored);
    }
    QCOMPARE(TestEnv::queriedElsewhere(file, "SELECT version FROM schema_version"),
             QStringList{QString::number(tnResultsSchema::cVersion)});
    QCOMPARE(TestEnv::queriedElsewhere(
                 file, "SELECT serial_number || '|' || station || '|' || station_name FROM runs ORDER BY serial_number"),
             (QStringList{"300|0242AC110002|", "301|0242AC110005|Bench A"}));
    // The older run's outbox row is kept, beside the new one.
    QCOMPARE(TestEnv::queriedElsewhere(file, "SELECT COUNT(*) FROM outbox"), QStringList{"2"});
    // A column as a new file has it: never NULL, empty by default.
    QCOMPARE(TestEnv::queriedElsewhere(file, "SELECT \"notnull\" || '|' || dflt_value FROM pragma_table_info('runs')"
                                             " WHERE name = 'station_name'"),
             QStringList{"1|''"});
    // Opened again, the upgraded file stays as it is.
    {
        tcResultsStore store(file);
        QCOMPARE(store.store(sampleRunRecord(302, true)), tcResultsStore::eStored);
    }
    QCOMPARE(TestEnv::queriedElsewhere(file, "SELECT COUNT(*) FROM runs"), QStringList{"3"});
    // Runs 300 and 302 have no name and group under the address. The named run groups under "Bench
    // A" and not under its address.
    QCOMPARE(stationsOf(reportOf(file)), (QStringList{"0242AC110002", "Bench A"}));
}

void tst_ResultsStore::operatorStored_data()
{
    QTest::addColumn<QString>("operatorId");
    QTest::addColumn<bool>("overridden");
    QTest::newRow("nobody signed in") << "" << false;
    QTest::newRow("an operator") << "anna.k_2" << false;
    // The longest id is 32 characters, and this run went past its retest limit.
    QTest::newRow("longest id, retest override") << QString(32, 'Z') << true;
}

// Who ran it and whether it went past its retest limit, read back from the
// disk by another process; never NULL.
void tst_ResultsStore::operatorStored()
{
    QFETCH(QString, operatorId);
    QFETCH(bool, overridden);
    tcRunRecord record = sampleRunRecord(62, true);
    record.operatorId = operatorId;
    record.retestOverride = overridden;
    {
        tcResultsStore store(file);
        QCOMPARE(store.store(record), tcResultsStore::eStored);
    }
    QCOMPARE(TestEnv::queriedElsewhere(file, "SELECT '[' || operator_id || ']', retest_override FROM runs"),
             QStringList{"[" + operatorId + "]\t" + QString::number(overridden ? 1 : 0)});
    QCOMPARE(TestEnv::queriedElsewhere(file, "SELECT COUNT(*) FROM runs WHERE operator_id IS NULL"),
             QStringList{"0"});
}

// A results file the program before operators wrote in a real run (two
// runs, still in its outbox): the report reads it as it is, the station's
// next run adds the two columns in place, the runs before with no operator
// and no override, and stores its own with them.
void tst_ResultsStore::version3FileGetsTheOperatorColumns()
{
    QVERIFY(QFile::copy(qEnvironmentVariable("FIXTURE_SOURCE_DIR") + "/tests/records/data/results-v3.sqlite", file));
    // The copy is made writable by its owner, whatever permissions it carried over, so the store
    // can upgrade it.
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(TestEnv::queriedElsewhere(file, "SELECT version FROM schema_version"), QStringList{"3"});
    // The older runs' columns, kept to show that the upgrade leaves them as they were.
    const QStringList before = TestEnv::queriedElsewhere(
        file, "SELECT run_id, serial_number, passed, start_time, station, station_name FROM runs ORDER BY serial_number");
    QCOMPARE(before.size(), 2);
    const QStringList stepsBefore = TestEnv::queriedElsewhere(file, "SELECT COUNT(*) FROM steps");
    QCOMPARE(reportOf(file).totalRuns, 2);
    // Without an operator column, the report marks operators as unknown.
    QVERIFY(!reportOf(file).operatorsKnown);

    tcRunRecord record = sampleRunRecord(59, false, {"ERR250-2 HDMI output error"});
    record.operatorId = "op-3";
    record.retestOverride = true;
    {
        tcResultsStore store(file);
        QCOMPARE(store.store(record), tcResultsStore::eStored);
    }
    QCOMPARE(TestEnv::queriedElsewhere(file, "SELECT version FROM schema_version"),
             QStringList{QString::number(tnResultsSchema::cVersion)});
    QCOMPARE(TestEnv::queriedElsewhere(
                 file, "SELECT run_id, serial_number, passed, start_time, station, station_name FROM runs"
                       " WHERE serial_number <> 59 ORDER BY serial_number"),
             before);
    QCOMPARE(TestEnv::queriedElsewhere(
                 file, "SELECT serial_number || '|' || operator_id || '|' || retest_override FROM runs ORDER BY serial_number"),
             (QStringList{"57||0", "58||0", "59|op-3|1"}));
    // The new run's steps are left out, so the count is only that of the older runs.
    QCOMPARE(TestEnv::queriedElsewhere(file, "SELECT COUNT(*) FROM steps WHERE run_id NOT IN"
                                             " (SELECT run_id FROM runs WHERE serial_number = 59)"),
             stepsBefore);
    QCOMPARE(TestEnv::queriedElsewhere(file, "SELECT COUNT(*) FROM outbox"), QStringList{"3"});
    // Columns as a new file has them: never NULL, empty or 0 by default.
    QCOMPARE(TestEnv::queriedElsewhere(file, "SELECT name || '|' || \"notnull\" || '|' || dflt_value FROM"
                                             " pragma_table_info('runs') WHERE name IN ('operator_id', 'retest_override')"
                                             " ORDER BY name"),
             (QStringList{"operator_id|1|''", "retest_override|1|0"}));
    // Opened again, the upgraded file stays as it is.
    {
        tcResultsStore store(file);
        QCOMPARE(store.store(sampleRunRecord(60, true)), tcResultsStore::eStored);
    }
    QCOMPARE(TestEnv::queriedElsewhere(file, "SELECT COUNT(*) FROM runs"), QStringList{"4"});
    const tcResultsReport report = reportOf(file);
    QVERIFY(report.operatorsKnown);
    QStringList operators;
    for (const tcResultsReport::tsYield& y : report.byOperator)
        operators << QString("%1 %2").arg(y.key).arg(y.boards);
    // Runs 57, 58 and 60 have no operator and are counted together as "(none)": three boards.
    QCOMPARE(operators, (QStringList{"(none) 3", "op-3 1"}));
}

namespace {
// Builds a measurement with its fields in declaration order.
tcMeasureRecord measurement(int position, const QString& name, double value, const QString& unit,
                            std::optional<double> low, std::optional<double> high, const QString& outcome,
                            const QString& source)
{
    return tcMeasureRecord{position, name, value, unit, low, high, outcome, source};
}

std::optional<double> boundOf(const QVariant& value)
{
    // An invalid QVariant gives no bound. A valid 0.0 stays a bound of zero.
    return value.isValid() ? std::optional<double>(value.toDouble()) : std::nullopt;
}

// A measurement row as another process reads it: each bound's type beside
// its value, so that a missing bound cannot pass for a zero.
const char* const cMeasurementRow = "SELECT position, name, value, unit, typeof(low), low, typeof(high), high, outcome,"
                                    " limits_source FROM measurements";
} // namespace

void tst_ResultsStore::measurementRowStored_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("value");
    // In the expected row, the fields are joined by tabs, and an absent bound shows as the type
    // null with empty text.
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QVariant>("low");  // invalid: no bound
    QTest::addColumn<QVariant>("high");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("row");

    const QVariant none;
    QTest::newRow("both limits from the station")
        << "VDD_3V3" << 3.312 << "V" << QVariant(3.135) << QVariant(3.465) << "pass" << "station"
        << "1\tVDD_3V3\t3.312\tV\treal\t3.135\treal\t3.465\tpass\tstation";
    QTest::newRow("low limit only, a value that is no short decimal")
        << "I_USB" << 0.1 + 0.2 << "A" << QVariant(0.25) << none << "pass" << "script"
        << "1\tI_USB\t0.30000000000000004\tA\treal\t0.25\tnull\t\tpass\tscript";
    QTest::newRow("high limit only, outside it")
        << "T.board-1" << 85.5 << "C" << none << QVariant(85.0) << "fail" << "station"
        << "1\tT.board-1\t85.5\tC\tnull\t\treal\t85\tfail\tstation";
    QTest::newRow("no limits anywhere, no unit")
        << "BOOT_COUNT" << 0.0 << "" << none << none << "none" << ""
        << "1\tBOOT_COUNT\t0\t\tnull\t\tnull\t\tnone\t";
    // Bounds of zero are stored as real 0 and not as NULL.
    QTest::newRow("zero bounds are bounds") << "OFFSET" << -0.0015 << "mV" << QVariant(0.0) << QVariant(0.0) << "fail"
                                            << "script"
                                            << "1\tOFFSET\t-0.0015\tmV\treal\t0\treal\t0\tfail\tscript";
    QTest::newRow("unit with quote and blanks") << "R_x" << 1.5e-8 << "k'Ohm o" << QVariant(-2.0) << QVariant(1e6)
                                                << "pass" << "station"
                                                << "1\tR_x\t1.5e-08\tk'Ohm o\treal\t-2\treal\t1e+06\tpass\tstation";
}

// One measurement of a run, as the board sent it and as it was judged,
// read back from the disk by another process: an absent bound is NULL, a
// bound of zero is zero, and a value comes back as exactly the same number.
void tst_ResultsStore::measurementRowStored()
{
    QFETCH(QString, name);
    QFETCH(double, value);
    QFETCH(QString, unit);
    QFETCH(QVariant, low);
    QFETCH(QVariant, high);
    QFETCH(QString, outcome);
    QFETCH(QString, source);
    QFETCH(QString, row);
    // The run is failed exactly when its one measurement fails.
    tcRunRecord record = sampleRunRecord(63, outcome != "fail");
    record.measurements << measurement(1, name, value, unit, boundOf(low), boundOf(high), outcome, source);
    {
        tcResultsStore store(file);
        QCOMPARE(store.store(record), tcResultsStore::eStored);
    }
    QCOMPARE(TestEnv::queriedElsewhere(file, cMeasurementRow), QStringList{row});
    // The measurement row carries its run's id.
    QCOMPARE(TestEnv::queriedElsewhere(file, "SELECT run_id FROM measurements"), QStringList{id(record)});
    // Bit for bit, not only as shown.
    QCOMPARE(Reader(file).value("SELECT value FROM measurements").toDouble(), value);
}

// A run's measurements in the order the board sent them, with the run and
// only with it: a run refused (the same run again) adds none, and a run
// without measurements has no rows.
void tst_ResultsStore::measurementsInOrderWithTheirRun()
{
    tcRunRecord measured = sampleRunRecord(64, false, {"ERR0-12 Measurement outside its limits: TEMP"});
    // The three measurements' positions 1 to 3 give the order they are read back in.
    measured.measurements << measurement(1, "VDD_3V3", 3.3, "V", 3.135, 3.465, "pass", "station")
                          << measurement(2, "VDD_1V8", 1.8, "V", std::nullopt, std::nullopt, "none", "")
                          << measurement(3, "TEMP", 91, "C", std::nullopt, 85, "fail", "script");
    const tcRunRecord plain = sampleRunRecord(65, true);
    {
        tcResultsStore store(file);
        QCOMPARE(store.store(measured), tcResultsStore::eStored);
        QCOMPARE(store.store(plain), tcResultsStore::eStored);
        // A copy of the stored run with the same id, now with a measurement of its own.
        tcRunRecord again = plain;
        again.measurements << measurement(1, "VDD_3V3", 3.2, "V", 3.135, 3.465, "pass", "station");
        // Refused, and its measurement with it: run 65 has no measurement rows.
        QCOMPARE(store.store(again), tcResultsStore::eFailed);
    }
    QCOMPARE(TestEnv::queriedElsewhere(file, "SELECT r.serial_number, m.position, m.name, m.outcome FROM measurements m"
                                             " JOIN runs r ON r.run_id = m.run_id ORDER BY m.run_id, m.position"),
             (QStringList{"64\t1\tVDD_3V3\tpass", "64\t2\tVDD_1V8\tnone", "64\t3\tTEMP\tfail"}));
}

void tst_ResultsStore::traceStored_data()
{
    QTest::addColumn<QString>("runMode");
    QTest::addColumn<QString>("limitsSha");
    QTest::addColumn<bool>("exportWritten");
    QTest::addColumn<QString>("storedMode");
    // The test only checks that this text comes back unchanged.
    const QString sha = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
    QTest::newRow("production, its export written") << "production" << sha << true << "production";
    QTest::newRow("simulation without a limits file") << "simulation" << "" << true << "simulation";
    QTest::newRow("engineering, its export not written") << "engineering" << sha << false << "engineering";
    // A run journaled by an earlier version names no mode: it was a
    // production run, as every run stored before modes came.
    QTest::newRow("no mode named") << "" << "" << true << "production";
}

// What a run was tested with, and its export where it was written, in the
// run's row, read back by another process; never NULL.
void tst_ResultsStore::traceStored()
{
    QFETCH(QString, runMode);
    QFETCH(QString, limitsSha);
    QFETCH(bool, exportWritten);
    QFETCH(QString, storedMode);
    tcRunRecord record = sampleRunRecord(66, true);
    record.session.logDirectory = dir->path() + "/";
    record.nameFiles({"Connection", "Console", "USB3"});
    // nameFiles names an export file for the run, and its name ends in .json.
    QVERIFY(record.exportFile.endsWith(".json"));
    if (exportWritten) {
        QFile made(record.exportFile);
        QVERIFY(made.open(QIODevice::WriteOnly));
    }
    const QString imageSha = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    // The same order as the trace columns: plugin version, build id, image digest, limits digest,
    // run mode.
    record.trace = tcRunTrace{"1.4.0", "g07f1a43-x86_64", imageSha, limitsSha, runMode};
    {
        tcResultsStore store(file);
        QCOMPARE(store.store(record), tcResultsStore::eStored);
    }
    const QStringList stored{"1.4.0", "g07f1a43-x86_64", imageSha, limitsSha, storedMode,
                             exportWritten ? record.exportFile : QString()};
    QCOMPARE(TestEnv::queriedElsewhere(file, QString("SELECT %1 FROM runs").arg(tnResultsSchema::cTraceColumns)),
             QStringList{stored.join('\t')});
    // Even with no limits file and no export, none of these columns is NULL.
    QCOMPARE(TestEnv::queriedElsewhere(file, "SELECT COUNT(*) FROM runs WHERE limits_file_sha256 IS NULL"
                                             " OR export_file IS NULL OR run_mode IS NULL"),
             QStringList{"0"});
}

// A results file the program of the version before measurements wrote: the
// results file of the version before operators (two runs of a real run)
// opened by that program, which brought it to its version, and a run of its
// own stored in it with an operator and a retest override (all three still
// in its outbox). The report reads it as it is; the station's next run adds
// the measurements table and the trace columns in place: the runs before
// are production runs with no trace and no measurements, and the new run
// has its own.
void tst_ResultsStore::version4FileGetsMeasurementsAndTrace()
{
    // The version 4 file holds three runs, 57 to 59; this test reads it through a copy.
    QVERIFY(QFile::copy(qEnvironmentVariable("FIXTURE_SOURCE_DIR") + "/tests/records/data/results-v4.sqlite", file));
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(TestEnv::queriedElsewhere(file, "SELECT version FROM schema_version"), QStringList{"4"});
    QCOMPARE(TestEnv::queriedElsewhere(file, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'measurements'"),
             QStringList{"0"});
    const QString olderColumns = "SELECT run_id, serial_number, passed, start_time, end_time, station, station_name,"
                                 " operator_id, retest_override, failure_codes FROM runs WHERE serial_number < 60"
                                 " ORDER BY serial_number";
    // Serials below 60 pick out the older runs before and after the upgrade.
    const QStringList before = TestEnv::queriedElsewhere(file, olderColumns);
    QCOMPARE(before.size(), 3);
    // The last older run, 59, had operator op-4, an override and the code ERR250-2.
    QVERIFY2(before.last().contains("\top-4\t1\tERR250-2"), qPrintable(before.last()));
    const QStringList stepsBefore = TestEnv::queriedElsewhere(file, "SELECT run_id, position, section, result,"
                                                                    " duration_ms FROM steps ORDER BY 1, 2");
    QCOMPARE(reportOf(file).totalRuns, 3);

    tcRunRecord record = sampleRunRecord(60, false, {"ERR0-12 Measurement outside its limits: TEMP"});
    record.trace = tcRunTrace{"1.4.0", "g07f1a43", QString(64, 'a'), QString(64, 'b'), "simulation"};
    record.measurements << measurement(1, "VDD_3V3", 3.312, "V", 3.135, 3.465, "pass", "station")
                        << measurement(2, "TEMP", 91, "C", std::nullopt, 85, "fail", "script");
    {
        tcResultsStore store(file);
        QCOMPARE(store.store(record), tcResultsStore::eStored);
    }
    QCOMPARE(TestEnv::queriedElsewhere(file, "SELECT version FROM schema_version"),
             QStringList{QString::number(tnResultsSchema::cVersion)});
    QCOMPARE(TestEnv::queriedElsewhere(file, olderColumns), before);
    QCOMPARE(TestEnv::queriedElsewhere(file, "SELECT run_id, position, section, result, duration_ms FROM steps"
                                             " WHERE run_id IN (SELECT run_id FROM runs WHERE serial_number < 60)"
                                             " ORDER BY 1, 2"),
             stepsBefore);
    // The older runs have an empty trace and production as their mode. The new run has its own
    // trace, and its export column is empty because no export file was written.
    QCOMPARE(TestEnv::queriedElsewhere(
                 file, QString("SELECT serial_number, %1 FROM runs ORDER BY serial_number").arg(tnResultsSchema::cTraceColumns)),
             (QStringList{"57\t\t\t\t\tproduction\t", "58\t\t\t\t\tproduction\t", "59\t\t\t\t\tproduction\t",
                          "60\t1.4.0\tg07f1a43\t" + QString(64, 'a') + "\t" + QString(64, 'b') + "\tsimulation\t"}));
    // TEMP's low bound has the type null. Measurements come back in position order, all of them
    // under run 60.
    QCOMPARE(TestEnv::queriedElsewhere(file, "SELECT r.serial_number, m.position, m.name, m.value, typeof(m.low),"
                                             " m.high, m.outcome, m.limits_source FROM measurements m JOIN runs r"
                                             " ON r.run_id = m.run_id ORDER BY m.position"),
             (QStringList{"60\t1\tVDD_3V3\t3.312\treal\t3.465\tpass\tstation", "60\t2\tTEMP\t91\tnull\t85\tfail\tscript"}));
    QCOMPARE(TestEnv::queriedElsewhere(file, "SELECT COUNT(*) FROM outbox"), QStringList{"4"});
    // Columns as a new file has them: never NULL, empty or 'production' by default.
    QCOMPARE(TestEnv::queriedElsewhere(file, "SELECT name || '|' || \"notnull\" || '|' || dflt_value FROM"
                                             " pragma_table_info('runs') WHERE cid >= 26 ORDER BY cid"),
             (QStringList{"plugin_version|1|''", "build_id|1|''", "reference_image_sha256|1|''",
                          "limits_file_sha256|1|''", "run_mode|1|'production'", "export_file|1|''"}));
    // Opened again, the upgraded file stays as it is.
    {
        tcResultsStore store(file);
        QCOMPARE(store.store(sampleRunRecord(61, true)), tcResultsStore::eStored);
    }
    QCOMPARE(TestEnv::queriedElsewhere(file, "SELECT COUNT(*) FROM runs"), QStringList{"5"});
    // Run 61 has no measurements, so only run 60's two exist.
    QCOMPARE(TestEnv::queriedElsewhere(file, "SELECT COUNT(*) FROM measurements"), QStringList{"2"});
}

// A file of the version before measurements that was moved aside (damaged
// at its first open by this version, so never brought up to date): the runs
// it had not yet sent are copied into the new file with their steps, to be
// sent; it has no measurements to copy, and is only read.
void tst_ResultsStore::version4FileMovedAsideOffersItsRuns()
{
    // A version 4 file beside the results file, named the way the store names a file it moved
    // aside.
    const QString aside = file + tcResultsStore::cAsideInfix + "20261214-090000";
    QVERIFY(QFile::copy(qEnvironmentVariable("FIXTURE_SOURCE_DIR") + "/tests/records/data/results-v4.sqlite", aside));
    QVERIFY(QFile::setPermissions(aside, QFile::ReadOwner | QFile::WriteOwner));
    // The three runs in the aside file's outbox, waiting to be sent.
    const QStringList asideRuns = TestEnv::queriedElsewhere(aside, "SELECT run_id FROM outbox ORDER BY run_id");
    QCOMPARE(asideRuns.size(), 3);
    tcRunRecord record = sampleRunRecord(70, true);
    record.measurements << measurement(1, "VDD_3V3", 3.3, "V", 3.135, 3.465, "pass", "station");
    {
        tcResultsStore store(file);
        // The first store makes the results file in the current schema, with the new run in it.
        QCOMPARE(store.store(record), tcResultsStore::eStored);
    }
    {
        QString error;
        // A connection of its own, named offer, is opened on the new file; database() then takes
        // it without opening it again.
        QVERIFY2(tcResultsStore::openDatabase(file, "offer", &error), qPrintable(error));
        // offer copies the aside file's unsent runs into the file behind the connection.
        tcAsideOffer::offer(file, QSqlDatabase::database("offer", false));
    }
    QSqlDatabase::removeDatabase("offer");
    QStringList outbox = asideRuns;
    outbox << id(record);
    outbox.sort();
    QCOMPARE(TestEnv::queriedElsewhere(file, "SELECT run_id FROM outbox ORDER BY run_id"), outbox);
    // The aside file's steps, plus three steps of the new run.
    QCOMPARE(TestEnv::queriedElsewhere(file, "SELECT COUNT(*) FROM steps"),
             TestEnv::queriedElsewhere(aside, "SELECT COUNT(*) + 3 FROM steps"));
    // Copied runs take production as their mode, and run 59 keeps its operator.
    QCOMPARE(TestEnv::queriedElsewhere(file, "SELECT serial_number, run_mode, operator_id FROM runs ORDER BY 1"),
             (QStringList{"57\tproduction\t", "58\tproduction\t", "59\tproduction\top-4", "70\tproduction\t"}));
    QCOMPARE(TestEnv::queriedElsewhere(file, "SELECT COUNT(*) FROM measurements"), QStringList{"1"});
    // The aside file is only read, and it stays at version 4.
    QCOMPARE(TestEnv::queriedElsewhere(aside, "SELECT version FROM schema_version"), QStringList{"4"});
}

void tst_ResultsStore::newerSchemaIsLeftAlone()
{
    {
        tcResultsStore store(file);
        QCOMPARE(store.store(sampleRunRecord(1, true)), tcResultsStore::eStored);
    }
    // A version one above the one this code knows.
    const QString newer = QString::number(tnResultsSchema::cVersion + 1);
    {
        Reader db(file);
        // column runs the UPDATE; it returns no rows.
        db.column("UPDATE schema_version SET version = " + newer);
    }
    tcResultsStore store(file);
    // The store refuses the file, and its error names the version it found.
    QCOMPARE(store.store(sampleRunRecord(2, true)), tcResultsStore::eFailed);
    QVERIFY2(store.lastError().contains("version " + newer), qPrintable(store.lastError()));
    Reader db(file);
    // The file is left with its one earlier run and nothing added.
    QCOMPARE(db.value("SELECT COUNT(*) FROM runs").toInt(), 1);
}

void tst_ResultsStore::damagedFileMovedAside_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("truncateAfterRun");
    QTest::newRow("not a database") << QByteArray("this is no database at all, just text\n").repeated(200) << false;
    // An empty content: this row builds its own file and then damages it.
    QTest::newRow("pages overwritten") << QByteArray() << true;
}

void tst_ResultsStore::damagedFileMovedAside()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, truncateAfterRun);
    if (truncateAfterRun) {
        {
            tcResultsStore store(file);
            // Forty runs of 17 steps each make the file grow past 8192 bytes.
            for (int i = 0; i < 40; ++i)
                QCOMPARE(store.store(sampleRunRecord(i + 1, true, {}, 17)), tcResultsStore::eStored);
        }
        // Every page but the header turned to rubbish.
        QFile damaged(file);
        QVERIFY(damaged.open(QIODevice::ReadWrite));
        const qint64 size = damaged.size();
        QVERIFY(size > 8192);
        // The first 100 bytes, the SQLite file header, are kept. Every byte after them becomes
        // 0x5a, so the file still claims to be a database.
        damaged.seek(100);
        damaged.write(QByteArray(int(size - 100), '\x5a'));
    } else {
        QFile damaged(file);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(content);
    }
    // The damaged bytes as they are, to compare with the moved copy.
    const QByteArray before = [this] {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();

    const tcRunRecord record = sampleRunRecord(4242, true);
    QString aside;
    {
        tcResultsStore store(file);
        const tcResultsStore::teOutcome outcome = store.store(record);
        // eStoredAnew: the damaged file was moved aside, and the run went into a new file.
        QVERIFY2(outcome == tcResultsStore::eStoredAnew, qPrintable(QString::number(outcome) + " " + store.lastError()));
        aside = store.movedAsideTo();
        // The next run goes into the new file as usual.
        QCOMPARE(store.store(sampleRunRecord(4243, true)), tcResultsStore::eStored);
    }
    QVERIFY(aside.startsWith(file + ".damaged-"));
    QFile kept(aside);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // The moved file is byte for byte what was there before.
    QCOMPARE(kept.readAll(), before);
    Reader db(file);
    // The new file holds only runs 4242 and 4243, and none of the forty earlier ones.
    QCOMPARE(db.column("SELECT serial_number FROM runs ORDER BY serial_number"), (QVariantList{4242, 4243}));
}

void tst_ResultsStore::boardTextIsOnlyAValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("quote and statement") << "x'); DROP TABLE runs; --";
    QTest::newRow("double quotes") << "\"a\",\"b\"";
    QTest::newRow("NUL and line breaks") << QString("a\nb\r\n") + QChar(0) + "c";
    // ?, ?1, :name, @x and $y are SQLite's parameter forms; as values, they must stay text.
    QTest::newRow("question marks") << "??? ?1 :name @x $y";
}

void tst_ResultsStore::boardTextIsOnlyAValue()
{
    QFETCH(QString, text);
    tcRunRecord record = sampleRunRecord(7, false, {"ERR9-9 " + text, text});
    record.session.partNumber = "80-004410" + text;
    record.session.workOrder = text;
    record.scriptVersion = text;
    // The first step, stored at position 1.
    record.steps[0].section = text;
    {
        tcResultsStore store(file);
        QCOMPARE(store.store(record), tcResultsStore::eStored);
    }
    Reader db(file);
    // A single run, and the runs table still exists.
    QCOMPARE(db.value("SELECT COUNT(*) FROM runs").toInt(), 1);
    QCOMPARE(db.value("SELECT part_number FROM runs").toString(), "80-004410" + text);
    QCOMPARE(db.value("SELECT work_order FROM runs").toString(), text);
    QCOMPARE(db.value("SELECT script_version FROM runs").toString(), text);
    QCOMPARE(db.value("SELECT section FROM steps WHERE position = 1").toString(), text);
    // Both failure texts, the second being the text alone, come back unchanged in order.
    QCOMPARE(db.column("SELECT text FROM failures ORDER BY position"), (QVariantList{"ERR9-9 " + text, text}));
}

void tst_ResultsStore::unwritableFolderFails()
{
    // The store does not make missing folders, so it cannot create its file.
    tcResultsStore store(dir->filePath("no/such/folder/results.sqlite"));
    QCOMPARE(store.store(sampleRunRecord(1, true)), tcResultsStore::eFailed);
    // A failure always comes with a reason in lastError.
    QVERIFY(!store.lastError().isEmpty());
}

QTEST_GUILESS_MAIN(tst_ResultsStore)
#include "tst_resultsstore.moc"
