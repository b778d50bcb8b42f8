// The station's results file: rows of a run, its schema version, a damaged
// file moved aside, and board text that never changes a statement.
#include "common/testenv.h"
#include "recordsample.h"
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
const char* const cReader = "reader";

// A fresh connection of its own, opened after the store has let go.
class Reader
{
public:
    explicit Reader(const QString& file)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", cReader);
        db.setDatabaseName(file);
        db.open();
    }
    ~Reader() { QSqlDatabase::removeDatabase(cReader); }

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
    QVariant value(const QString& sql, const QVariantList& binds = QVariantList()) const
    {
        return column(sql, binds).value(0);
    }
    bool exec(const QString& sql) const { return QSqlQuery(QSqlDatabase::database(cReader)).exec(sql); }
};

QString id(const tcRunRecord& record)
{
    return record.runId.toString(QUuid::WithoutBraces);
}
} // namespace

class tst_ResultsStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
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
    void newerSchemaIsLeftAlone();
    void damagedFileMovedAside_data();
    void damagedFileMovedAside();
    void boardTextIsOnlyAValue_data();
    void boardTextIsOnlyAValue();
    void unwritableFolderFails();

private:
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
    const tcRunRecord record =
        sampleRunRecord(57, false, {"ERR250-2 HDMI output error", "ERR0-4 Did not power on"}, 3);
    {
        tcResultsStore store(file);
        QCOMPARE(store.store(record), tcResultsStore::eStored);
    }
    Reader db(file);
    const QString where = " FROM runs WHERE run_id = ?";
    QCOMPARE(db.value("SELECT serial_number" + where, {id(record)}).toInt(), 57);
    QCOMPARE(db.value("SELECT passed" + where, {id(record)}).toInt(), 0);
    QCOMPARE(db.value("SELECT failure_codes" + where, {id(record)}).toString(), QString("ERR250-2 ERR0-4"));
    QCOMPARE(db.value("SELECT work_order" + where, {id(record)}).toString(), QString("12-34-567"));
    QCOMPARE(db.value("SELECT revision" + where, {id(record)}).toString(), QString("B"));
    QCOMPARE(db.value("SELECT station" + where, {id(record)}).toString(), QString("0242AC110002"));
    QCOMPARE(db.value("SELECT main_board_insertions" + where, {id(record)}).toInt(), 3);
    QCOMPARE(db.value("SELECT start_time" + where, {id(record)}).toString().left(19), QString("2026-12-04T16:39:15"));
    QCOMPARE(db.column("SELECT section FROM steps WHERE run_id = ? ORDER BY position", {id(record)}),
             (QVariantList{"Power Override Test", "HDMI Output", "Boot-up and Login"}));
    QCOMPARE(db.column("SELECT duration_ms FROM steps WHERE run_id = ? ORDER BY position", {id(record)}),
             (QVariantList{100, 101, 102}));
    QCOMPARE(db.column("SELECT text FROM failures WHERE run_id = ? ORDER BY position", {id(record)}),
             (QVariantList{"ERR250-2 HDMI output error", "ERR0-4 Did not power on"}));
    QCOMPARE(db.column("SELECT code FROM failures WHERE run_id = ? ORDER BY position", {id(record)}),
             (QVariantList{"ERR250-2", "ERR0-4"}));
}

void tst_ResultsStore::fileColumnsNameWrittenFiles_data()
{
    QTest::addColumn<QStringList>("written");
    QTest::newRow("run ended before the capture") << QStringList{"status", "console", "summary"};
    QTest::newRow("every file") << QStringList{"status", "console", "image", "summary"};
    QTest::newRow("no file could be written") << QStringList();
}

// A row names a run's file only when that file was written.
void tst_ResultsStore::fileColumnsNameWrittenFiles()
{
    QFETCH(QStringList, written);
    tcRunRecord record = sampleRunRecord(58, true);
    record.session.logDirectory = dir->path() + "/";
    record.nameFiles({"Connection", "Console", "USB3"});
    const QMap<QString, QString> files = {{"status", record.statusLogFile},
                                          {"console", record.consoleLogFile},
                                          {"image", record.imageFileName(true)},
                                          {"summary", record.summaryFile}};
    for (const QString& kind : written) {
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
            const tcRunRecord record = sampleRunRecord(100 + i, true);
            ids << id(record);
            QCOMPARE(store.store(record), tcResultsStore::eStored);
        }
        // The same run twice is refused, not doubled.
        tcRunRecord again = sampleRunRecord(100, true);
        again.runId = QUuid(ids.first());
        QCOMPARE(store.store(again), tcResultsStore::eFailed);
    }
    Reader db(file);
    QCOMPARE(db.value("SELECT COUNT(*) FROM runs").toInt(), 3);
    QCOMPARE(db.value("SELECT COUNT(*) FROM steps").toInt(), 9);
    QVariantList outbox;
    for (const QString& one : ids)
        outbox << one;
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
    QCOMPARE(TestEnv::queriedElsewhere(file, "SELECT version FROM schema_version"),
             QStringList{QString::number(tnResultsSchema::cVersion)});
}

// Each section's time in the run, its steps added up, in the run's own
// transaction: a refused run leaves none.
void tst_ResultsStore::sectionTimesWithTheRun()
{
    const tcRunRecord record = sampleRunRecord(58, true, {}, 7);
    {
        tcResultsStore store(file);
        QCOMPARE(store.store(record), tcResultsStore::eStored);
        tcRunRecord again = sampleRunRecord(59, true, {}, 7);
        again.runId = record.runId;
        QCOMPARE(store.store(again), tcResultsStore::eFailed);
    }
    Reader db(file);
    QCOMPARE(db.column("SELECT section FROM section_times WHERE run_id = ? ORDER BY section", {id(record)}),
             (QVariantList{"Boot-up and Login", "HDMI Output", "Power Override Test"}));
    QCOMPARE(db.column("SELECT duration_ms FROM section_times WHERE run_id = ? ORDER BY section", {id(record)}),
             (QVariantList{102 + 105, 101 + 104, 100 + 103 + 106}));
    QCOMPARE(db.value("SELECT COUNT(*) FROM section_times").toInt(), 3);
}

namespace {
tcResultsReport reportOf(const QString& file)
{
    tcResultsReport report;
    {
        QString error;
        if (!tnReportSource::open(file, "older-report", &error)
            || !report.compute(QSqlDatabase::database("older-report"), &error))
            qWarning() << "report failed:" << error;
    }
    QSqlDatabase::removeDatabase("older-report");
    return report;
}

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
    const QStringList older = {QUuid::createUuid().toString(QUuid::WithoutBraces),
                               QUuid::createUuid().toString(QUuid::WithoutBraces)};
    {
        Reader db(file);
        QStringList statements = version1Schema(true);
        statements << version1Run(older[0], 300, true) << version1Run(older[1], 301, true);
        for (const QString& statement : statements)
            QVERIFY2(db.exec(statement), qPrintable(statement));
    }
    const QVariantList fromSteps = sectionRows(reportOf(file));
    QCOMPARE(fromSteps, (QVariantList{"Boot-up and Login 2 360 360", "HDMI Output 2 250 250",
                                      "Power Override Test 2 140 140"}));
    {
        Reader db(file);
        QCOMPARE(db.value("SELECT version FROM schema_version").toInt(), 1);
        QVERIFY(db.column("SELECT name FROM sqlite_master WHERE name = 'section_times'").isEmpty());
    }

    const tcRunRecord record = sampleRunRecord(302, true, {}, 3);
    {
        tcResultsStore store(file);
        QCOMPARE(store.store(record), tcResultsStore::eStored);
    }
    Reader db(file);
    QCOMPARE(db.column("SELECT version FROM schema_version"), QVariantList{tnResultsSchema::cVersion});
    QCOMPARE(db.column("SELECT station_name FROM runs ORDER BY serial_number"), (QVariantList{"", "", ""}));
    QCOMPARE(db.column("SELECT duration_ms FROM section_times WHERE run_id = ? ORDER BY section", {older[1]}),
             (QVariantList{360, 250, 140}));
    QCOMPARE(db.value("SELECT COUNT(*) FROM section_times").toInt(), 3 + 3 + 3);
    QCOMPARE(db.value("SELECT COUNT(*) FROM outbox").toInt(), 3);
    QCOMPARE(db.value("SELECT COUNT(*) FROM runs").toInt(), 3);
    // Opened again: filled once, not twice.
    {
        tcResultsStore store(file);
        QCOMPARE(store.store(sampleRunRecord(303, true, {}, 3)), tcResultsStore::eStored);
    }
    QCOMPARE(db.value("SELECT COUNT(*) FROM section_times").toInt(), 4 * 3);
    QCOMPARE(sectionRows(reportOf(file)),
             (QVariantList{"Boot-up and Login 4 102 360", "HDMI Output 4 101 250", "Power Override Test 4 100 140"}));
}

void tst_ResultsStore::stationNameStored_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("no name") << "";
    QTest::newRow("a name") << "Line 2 bench A";
    QTest::newRow("quote and statement") << "x'); DROP TABLE runs; --";
}

// The station's name goes into its own column beside the address, which
// keeps naming the station and its summary file; read back by another
// process from the disk.
void tst_ResultsStore::stationNameStored()
{
    QFETCH(QString, name);
    tcRunRecord record = sampleRunRecord(61, true);
    record.session.stationName = name;
    {
        tcResultsStore store(file);
        QCOMPARE(store.store(record), tcResultsStore::eStored);
    }
    QCOMPARE(TestEnv::queriedElsewhere(file, "SELECT station || '|' || station_name FROM runs"),
             QStringList{"0242AC110002|" + name});
    QCOMPARE(TestEnv::queriedElsewhere(file, "SELECT COUNT(*) FROM runs WHERE station_name IS NULL"),
             QStringList{"0"});
}

namespace {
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
        statements << version1Run(older, 300, true);
        for (const QString& statement : statements)
            QVERIFY2(db.exec(statement), qPrintable(statement));
    }
    QCOMPARE(stationsOf(reportOf(file)), QStringList{"0242AC110002"});

    tcRunRecord named = sampleRunRecord(301, false, {"ERR250-2 HDMI output error"});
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
    QCOMPARE(stationsOf(reportOf(file)), (QStringList{"0242AC110002", "Bench A"}));
}

void tst_ResultsStore::operatorStored_data()
{
    QTest::addColumn<QString>("operatorId");
    QTest::addColumn<bool>("overridden");
    QTest::newRow("nobody signed in") << "" << false;
    QTest::newRow("an operator") << "anna.k_2" << false;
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
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(TestEnv::queriedElsewhere(file, "SELECT version FROM schema_version"), QStringList{"3"});
    const QStringList before = TestEnv::queriedElsewhere(
        file, "SELECT run_id, serial_number, passed, start_time, station, station_name FROM runs ORDER BY serial_number");
    QCOMPARE(before.size(), 2);
    const QStringList stepsBefore = TestEnv::queriedElsewhere(file, "SELECT COUNT(*) FROM steps");
    QCOMPARE(reportOf(file).totalRuns, 2);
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
    QCOMPARE(operators, (QStringList{"(none) 3", "op-3 1"}));
}

void tst_ResultsStore::newerSchemaIsLeftAlone()
{
    {
        tcResultsStore store(file);
        QCOMPARE(store.store(sampleRunRecord(1, true)), tcResultsStore::eStored);
    }
    const QString newer = QString::number(tnResultsSchema::cVersion + 1);
    {
        Reader db(file);
        db.column("UPDATE schema_version SET version = " + newer);
    }
    tcResultsStore store(file);
    QCOMPARE(store.store(sampleRunRecord(2, true)), tcResultsStore::eFailed);
    QVERIFY2(store.lastError().contains("version " + newer), qPrintable(store.lastError()));
    Reader db(file);
    QCOMPARE(db.value("SELECT COUNT(*) FROM runs").toInt(), 1);
}

void tst_ResultsStore::damagedFileMovedAside_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("truncateAfterRun");
    QTest::newRow("not a database") << QByteArray("this is no database at all, just text\n").repeated(200) << false;
    QTest::newRow("pages overwritten") << QByteArray() << true;
}

void tst_ResultsStore::damagedFileMovedAside()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, truncateAfterRun);
    if (truncateAfterRun) {
        {
            tcResultsStore store(file);
            for (int i = 0; i < 40; ++i)
                QCOMPARE(store.store(sampleRunRecord(i + 1, true, {}, 17)), tcResultsStore::eStored);
        }
        // Every page but the header turned to rubbish.
        QFile damaged(file);
        QVERIFY(damaged.open(QIODevice::ReadWrite));
        const qint64 size = damaged.size();
        QVERIFY(size > 8192);
        damaged.seek(100);
        damaged.write(QByteArray(int(size - 100), '\x5a'));
    } else {
        QFile damaged(file);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(content);
    }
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
        QVERIFY2(outcome == tcResultsStore::eStoredAnew, qPrintable(QString::number(outcome) + " " + store.lastError()));
        aside = store.movedAsideTo();
        // The next run goes into the new file as usual.
        QCOMPARE(store.store(sampleRunRecord(4243, true)), tcResultsStore::eStored);
    }
    QVERIFY(aside.startsWith(file + ".damaged-"));
    QFile kept(aside);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), before);
    Reader db(file);
    QCOMPARE(db.column("SELECT serial_number FROM runs ORDER BY serial_number"), (QVariantList{4242, 4243}));
}

void tst_ResultsStore::boardTextIsOnlyAValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("quote and statement") << "x'); DROP TABLE runs; --";
    QTest::newRow("double quotes") << "\"a\",\"b\"";
    QTest::newRow("NUL and line breaks") << QString("a\nb\r\n") + QChar(0) + "c";
    QTest::newRow("question marks") << "??? ?1 :name @x $y";
}

void tst_ResultsStore::boardTextIsOnlyAValue()
{
    QFETCH(QString, text);
    tcRunRecord record = sampleRunRecord(7, false, {"ERR9-9 " + text, text});
    record.session.partNumber = "80-004410" + text;
    record.session.workOrder = text;
    record.scriptVersion = text;
    record.steps[0].section = text;
    {
        tcResultsStore store(file);
        QCOMPARE(store.store(record), tcResultsStore::eStored);
    }
    Reader db(file);
    QCOMPARE(db.value("SELECT COUNT(*) FROM runs").toInt(), 1);
    QCOMPARE(db.value("SELECT part_number FROM runs").toString(), "80-004410" + text);
    QCOMPARE(db.value("SELECT work_order FROM runs").toString(), text);
    QCOMPARE(db.value("SELECT script_version FROM runs").toString(), text);
    QCOMPARE(db.value("SELECT section FROM steps WHERE position = 1").toString(), text);
    QCOMPARE(db.column("SELECT text FROM failures ORDER BY position"), (QVariantList{"ERR9-9 " + text, text}));
}

void tst_ResultsStore::unwritableFolderFails()
{
    tcResultsStore store(dir->filePath("no/such/folder/results.sqlite"));
    QCOMPARE(store.store(sampleRunRecord(1, true)), tcResultsStore::eFailed);
    QVERIFY(!store.lastError().isEmpty());
}

QTEST_GUILESS_MAIN(tst_ResultsStore)
#include "tst_resultsstore.moc"
