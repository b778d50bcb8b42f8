/*
 * Builds test data: a finished run record with fixed session details, and lists of SQL statements
 * that recreate the tables and one run as the first and second schema versions left them. Each
 * sampleRunRecord call gives a new random run id but the same times. The statement lists are meant
 * to run in order, tables before indexes and a run's row before the outbox and step rows naming
 * it; version2Schema extends version1Schema's list.
 */
#include "recordsample.h"

tcRunRecord sampleRunRecord(int serialNumber, bool passed, const QStringList& failures, int steps)
{
    tcRunRecord record;
    // A fresh id per call, so two records do not share the run_id key.
    record.runId = QUuid::createUuid();
    record.startTime = QDateTime(QDate(2026, 12, 4), QTime(16, 39, 15));
    // Ends 95 s after its start.
    record.endTime = record.startTime.addSecs(95);
    tcSessionSnapshot& s = record.session;
    s.testName = "USB 3 Interface Board";
    s.description = "Power IO USB 3.0 HDMI Brevlor";
    s.serialNumber = serialNumber;
    s.partNumber = "80-004410";
    s.revision = "B";
    s.workOrder = "12-34-567";
    s.daughterCardSerial = 4321;
    s.daughterCardPartNumber = "80-002222";
    s.daughterCardInsertions = 12;
    s.mainBoardSerial = 1234;
    s.mainBoardPartNumber = "80-001111";
    s.mainBoardInsertions = 3;
    s.station = "0242AC110002";
    s.logDirectory = "/logs/12-34/WO 12-34-567/";
    record.nameFiles({"Connection", "Console", "USB3"});
    const QStringList sections{"Power Override Test", "HDMI Output", "Boot-up and Login"};
    for (int i = 0; i < steps; ++i)
        record.steps << tcStepRecord{sections.value(i % sections.size()), i + 1, passed ? 0 : 1, 100 + i};
    record.failures = failures;
    // Taken as given, not from failures, so a caller can build a passing record that lists
    // failures.
    record.passed = passed;
    record.scriptVersion = "12";
    return record;
}

QStringList version1Schema(bool station)
{
    QStringList statements = {
        "CREATE TABLE schema_version (version INTEGER NOT NULL)",
        "INSERT INTO schema_version (version) VALUES (1)",
        "CREATE TABLE runs ("
        " run_id TEXT PRIMARY KEY, station TEXT NOT NULL, start_time TEXT NOT NULL, end_time TEXT NOT NULL,"
        " serial_number BIGINT NOT NULL, part_number TEXT NOT NULL, revision TEXT NOT NULL,"
        " description TEXT NOT NULL, work_order TEXT NOT NULL, test_name TEXT NOT NULL,"
        " daughter_card_serial BIGINT NOT NULL, daughter_card_part_number TEXT NOT NULL,"
        " daughter_card_insertions INTEGER NOT NULL, main_board_serial BIGINT NOT NULL,"
        " main_board_part_number TEXT NOT NULL, main_board_insertions INTEGER NOT NULL,"
        " passed INTEGER NOT NULL, failure_codes TEXT NOT NULL, script_version TEXT NOT NULL,"
        " status_log_file TEXT NOT NULL, console_log_file TEXT NOT NULL, image_file TEXT NOT NULL,"
        " summary_file TEXT NOT NULL)",
        "CREATE TABLE steps ("
        " run_id TEXT NOT NULL REFERENCES runs(run_id), position INTEGER NOT NULL, section TEXT NOT NULL,"
        " result INTEGER NOT NULL, duration_ms BIGINT NOT NULL, PRIMARY KEY (run_id, position))",
        "CREATE TABLE failures ("
        " run_id TEXT NOT NULL REFERENCES runs(run_id), position INTEGER NOT NULL, code TEXT NOT NULL,"
        " text TEXT NOT NULL, PRIMARY KEY (run_id, position))",
        "CREATE INDEX runs_serial ON runs (serial_number)",
        "CREATE INDEX runs_start ON runs (start_time)",
        "CREATE INDEX steps_section ON steps (section, run_id, duration_ms)",
    };
    // Only a station's file has the outbox.
    if (station)
        statements << "CREATE TABLE outbox (run_id TEXT PRIMARY KEY)";
    return statements;
}

QStringList version1Run(const QString& runId, int serialNumber, bool station)
{
    // The id is quoted straight into the SQL text, so it must hold no single quote.
    const QString id = "'" + runId + "'";
    // Values follow the runs columns in order: passed is 1, failure codes and the four file
    // columns are empty, script version 11.
    QStringList statements = {
        QString("INSERT INTO runs VALUES (%1, '0242AC110002', '2026-11-30T08:00:00.000+01:00',"
                " '2026-11-30T08:01:35.000+01:00', %2, '80-004410', 'B', 'Power IO USB 3.0 HDMI Brevlor',"
                " '12-34-500', 'USB 3 Interface Board', 4321, '80-002222', 11, 1234, '80-001111', 2, 1, '',"
                " '11', '', '', '', '')")
            .arg(id)
            .arg(serialNumber),
    };
    if (station)
        statements << "INSERT INTO outbox (run_id) VALUES (" + id + ")";
    const QList<QPair<QString, int>> steps = {{"Power Override Test", 100},
                                              {"HDMI Output", 250},
                                              {"Power Override Test", 40},
                                              {"Boot-up and Login", 300},
                                              {"Boot-up and Login", 60}};
    // Positions run 1 to 5 in list order, each with result 0.
    for (int i = 0; i < steps.size(); ++i)
        statements << QString("INSERT INTO steps VALUES (%1, %2, '%3', 0, %4)")
                          .arg(id)
                          .arg(i + 1)
                          .arg(steps[i].first)
                          .arg(steps[i].second);
    return statements;
}

QStringList version2Schema(bool station)
{
    QStringList statements = version1Schema(station);
    // Runs after version 1's statements, so the version row reads 2 at the end; section_times
    // keeps one total per section per run.
    statements << "UPDATE schema_version SET version = 2"
               << "CREATE TABLE section_times ("
                  " run_id TEXT NOT NULL REFERENCES runs(run_id), section TEXT NOT NULL, duration_ms BIGINT NOT NULL,"
                  " PRIMARY KEY (run_id, section))"
               << "CREATE INDEX section_times_rank ON section_times (section, duration_ms)";
    return statements;
}
