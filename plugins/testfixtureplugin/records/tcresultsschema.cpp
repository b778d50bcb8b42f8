#include "tcresultsschema.h"
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <iterator>

namespace tnResultsSchema {

const char* const cServerSchema = "fixture";

const char* const cRunColumns =
    "run_id, station, start_time, end_time, serial_number, part_number, revision, description, work_order, "
    "test_name, daughter_card_serial, daughter_card_part_number, daughter_card_insertions, main_board_serial, "
    "main_board_part_number, main_board_insertions, passed, failure_codes, script_version, status_log_file, "
    "console_log_file, image_file, summary_file";

const char* const cStationNameColumn = "station_name";
const char* const cOperatorColumns = "operator_id, retest_override";
const char* const cTraceColumns =
    "plugin_version, build_id, reference_image_sha256, limits_file_sha256, run_mode, export_file";
const char* const cDefaultRunMode = "production";
const char* const cMeasurementColumns = "run_id, position, name, value, unit, low, high, outcome, limits_source";

namespace {
// Times are ISO 8601 text with the station's offset: the same on both kinds
// of server, sortable, and the first ten characters are the station's day.
const QStringList cCreate = {
    "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS runs ("
    " run_id TEXT PRIMARY KEY, station TEXT NOT NULL, start_time TEXT NOT NULL, end_time TEXT NOT NULL,"
    " serial_number BIGINT NOT NULL, part_number TEXT NOT NULL, revision TEXT NOT NULL,"
    " description TEXT NOT NULL, work_order TEXT NOT NULL, test_name TEXT NOT NULL,"
    " daughter_card_serial BIGINT NOT NULL, daughter_card_part_number TEXT NOT NULL,"
    " daughter_card_insertions INTEGER NOT NULL, main_board_serial BIGINT NOT NULL,"
    " main_board_part_number TEXT NOT NULL, main_board_insertions INTEGER NOT NULL,"
    " passed INTEGER NOT NULL, failure_codes TEXT NOT NULL, script_version TEXT NOT NULL,"
    " status_log_file TEXT NOT NULL, console_log_file TEXT NOT NULL, image_file TEXT NOT NULL,"
    " summary_file TEXT NOT NULL, station_name TEXT NOT NULL DEFAULT '',"
    " operator_id TEXT NOT NULL DEFAULT '', retest_override INTEGER NOT NULL DEFAULT 0,"
    " plugin_version TEXT NOT NULL DEFAULT '', build_id TEXT NOT NULL DEFAULT '',"
    " reference_image_sha256 TEXT NOT NULL DEFAULT '', limits_file_sha256 TEXT NOT NULL DEFAULT '',"
    " run_mode TEXT NOT NULL DEFAULT 'production', export_file TEXT NOT NULL DEFAULT '')",
    "CREATE TABLE IF NOT EXISTS steps ("
    " run_id TEXT NOT NULL REFERENCES runs(run_id), position INTEGER NOT NULL, section TEXT NOT NULL,"
    " result INTEGER NOT NULL, duration_ms BIGINT NOT NULL, PRIMARY KEY (run_id, position))",
    "CREATE TABLE IF NOT EXISTS failures ("
    " run_id TEXT NOT NULL REFERENCES runs(run_id), position INTEGER NOT NULL, code TEXT NOT NULL,"
    " text TEXT NOT NULL, PRIMARY KEY (run_id, position))",
    // Each run's time per section, written with the run: the report reads
    // a few rows per run instead of every step.
    "CREATE TABLE IF NOT EXISTS section_times ("
    " run_id TEXT NOT NULL REFERENCES runs(run_id), section TEXT NOT NULL, duration_ms BIGINT NOT NULL,"
    " PRIMARY KEY (run_id, section))",
    // Bounds are NULL where there is none; a run's measurements in the
    // order the board sent them.
    "CREATE TABLE IF NOT EXISTS measurements ("
    " run_id TEXT NOT NULL REFERENCES runs(run_id), position INTEGER NOT NULL, name TEXT NOT NULL,"
    " value DOUBLE PRECISION NOT NULL, unit TEXT NOT NULL, low DOUBLE PRECISION, high DOUBLE PRECISION,"
    " outcome TEXT NOT NULL, limits_source TEXT NOT NULL, PRIMARY KEY (run_id, position))",
    "CREATE INDEX IF NOT EXISTS measurements_name ON measurements (name)",
    "CREATE INDEX IF NOT EXISTS section_times_rank ON section_times (section, duration_ms)",
    "CREATE INDEX IF NOT EXISTS runs_serial ON runs (serial_number)",
    "CREATE INDEX IF NOT EXISTS runs_start ON runs (start_time)",
};

// Version 1 had no section_times: filled once from the step rows.
const QStringList cFromVersion1 = {
    "INSERT INTO section_times (run_id, section, duration_ms)"
    " SELECT run_id, section, SUM(duration_ms) FROM steps GROUP BY run_id, section ON CONFLICT DO NOTHING",
    "UPDATE schema_version SET version = 2 WHERE version = 1",
};
// Version 2 had no station name: the runs stored before have none.
const QStringList cFromVersion2 = {
    "ALTER TABLE runs ADD COLUMN station_name TEXT NOT NULL DEFAULT ''",
    "UPDATE schema_version SET version = 3 WHERE version = 2",
};
// Version 3 had no operator and no retest override: the runs stored
// before have neither.
const QStringList cFromVersion3 = {
    "ALTER TABLE runs ADD COLUMN operator_id TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE runs ADD COLUMN retest_override INTEGER NOT NULL DEFAULT 0",
    "UPDATE schema_version SET version = 4 WHERE version = 3",
};
// Version 4 had no measurements (their table is made with the others) and
// no trace of what a run was tested with. Runs stored before were taken
// as production runs, the only kind there was a name for.
const QStringList cFromVersion4 = {
    "ALTER TABLE runs ADD COLUMN plugin_version TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE runs ADD COLUMN build_id TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE runs ADD COLUMN reference_image_sha256 TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE runs ADD COLUMN limits_file_sha256 TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE runs ADD COLUMN run_mode TEXT NOT NULL DEFAULT 'production'",
    "ALTER TABLE runs ADD COLUMN export_file TEXT NOT NULL DEFAULT ''",
    "UPDATE schema_version SET version = 5 WHERE version = 4",
};
// The steps from each older version to the next, in order.
const QStringList* const cUpgrades[] = {&cFromVersion1, &cFromVersion2, &cFromVersion3, &cFromVersion4};
constexpr int cFirstUpgraded = 1;
static_assert(std::size(cUpgrades) == cVersion - cFirstUpgraded, "one upgrade per older version");

bool run(QSqlDatabase& db, const QString& statement, QString* error)
{
    QSqlQuery query(db);
    if (query.exec(statement))
        return true;
    *error = query.lastError().text();
    return false;
}

} // namespace

QStringList createStatements()
{
    return cCreate;
}

QStringList runTables()
{
    return {"runs", "steps", "section_times", "failures", "measurements"};
}

bool migrate(QSqlDatabase& db, int version, QString* error)
{
    // Version 0 has no tables to upgrade: they were made as they are now.
    if (version < cFirstUpgraded)
        return true;
    for (int from = version; from < cVersion; ++from) {
        for (const QString& statement : *cUpgrades[from - cFirstUpgraded]) {
            if (!run(db, statement, error))
                return false;
        }
    }
    return true;
}

int storedVersion(QSqlDatabase& db, QString* error)
{
    QSqlQuery query(db);
    if (!query.exec("SELECT version FROM schema_version")) {
        *error = query.lastError().text();
        return -1;
    }
    return query.next() ? query.value(0).toInt() : 0;
}

QString placeholders(int count)
{
    QStringList marks;
    for (int i = 0; i < count; ++i)
        marks << "?";
    return marks.join(", ");
}

QVariant nonNull(const QString& text)
{
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

bool ensure(QSqlDatabase& db, QString* error)
{
    QString ignored;
    if (!error)
        error = &ignored;
    if (!db.transaction()) {
        *error = db.lastError().text();
        return false;
    }
    for (const QString& statement : cCreate) {
        if (!run(db, statement, error)) {
            db.rollback();
            return false;
        }
    }
    const int version = storedVersion(db, error);
    bool ok = version >= 0;
    if (ok && version == 0)
        ok = run(db, "INSERT INTO schema_version (version) VALUES (" + QString::number(cVersion) + ")", error);
    else if (ok && version > cVersion) {
        *error = QString("results database has schema version %1, this program knows %2").arg(version).arg(cVersion);
        ok = false;
    }
    ok = ok && migrate(db, version, error);
    if (!ok) {
        db.rollback();
        return false;
    }
    if (!db.commit()) {
        *error = db.lastError().text();
        return false;
    }
    return true;
}

} // namespace tnResultsSchema
