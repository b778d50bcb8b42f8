/*
 * Brings a PostgreSQL server to the results schema this tool knows, and enrolls station login
 * roles. init and migrate share one transaction in setUp, and any failed step rolls all of it
 * back. The steps run in this order: take an advisory lock; make the owner and stations roles and
 * join the owner; make the schema and set its search path; for migrate, move tables left in
 * public; act as the owner; check the stored version; create and migrate tables; grant the
 * stations their rights. addStation runs in a transaction of its own. Helpers put the failing
 * step's text in failure and messages for the user in notes.
 */
#include "tcserversetup.h"
#include "tcresultsschema.h"
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

const char* const tcServerSetup::cSchema = tnResultsSchema::cServerSchema;
const char* const tcServerSetup::cOwnerRole = "fixture_owner";
const char* const tcServerSetup::cStationsRole = "fixture_stations";

namespace {
// One set-up at a time on a server: a second waits for the first.
const char* const cLock = "SELECT pg_advisory_xact_lock(7146001)";
// Keeps notices, such as those from IF NOT EXISTS, out of the client's output for this transaction
// only.
const char* const cQuiet = "SET LOCAL client_min_messages = warning";
// These templates take names through arg() straight into the SQL text. Callers pass fixed names,
// or a station name with its single quotes doubled.
const char* const cRoleExists = "SELECT 1 FROM pg_roles WHERE rolname = '%1'";
const char* const cSchemaExists = "SELECT 1 FROM pg_namespace WHERE nspname = '%1'";
const char* const cTableIn = "SELECT 1 FROM pg_tables WHERE schemaname = '%1' AND tablename = '%2'";
const char* const cMember = "SELECT pg_has_role(current_user, '%1', 'MEMBER')";
// Only the server keeps the runs the stations set aside, for the line.
const char* const cSetAside =
    "CREATE TABLE IF NOT EXISTS set_aside (run_id TEXT PRIMARY KEY, station_role TEXT NOT NULL DEFAULT current_user,"
    " reason TEXT NOT NULL, noted_at TIMESTAMPTZ NOT NULL DEFAULT now())";
// Sets the database's default search path to the schema then public, for sessions opened later.
// The running transaction sets its own with SET LOCAL.
const char* const cSearchPath = "DO $$ BEGIN EXECUTE format('ALTER DATABASE %I SET search_path = %s, public',"
                                " current_database(), '%1'); END $$";
// A station writes every table a run is kept in, and its set-aside runs.
const char* const cStationAsides = "set_aside";
// A station reads a board's runs back for its history and retest limit.
const char* const cStationReads = "schema_version, runs, failures";
const char* const cOlder = "this server has schema version %1; bring it up to date with: fixture-server migrate";
const char* const cNewer = "this server has schema version %1, newer than this tool's %2";
const char* const cNoSchema = "this server has no results tables; set it up with: fixture-server init";
const char* const cNoGroup = "this server has no group fixture_stations; set it up with: fixture-server init";
} // namespace

bool tcServerSetup::init()
{
    return setUp(eInit);
}

bool tcServerSetup::migrate()
{
    return setUp(eMigrate);
}

bool tcServerSetup::setUp(teMode mode)
{
    // Everything below runs in this transaction, so a failure leaves the server as it was.
    if (!database.transaction()) {
        failure = database.lastError().text();
        return false;
    }
    bool moved = false;
    // The roles and the schema must exist before the search path and the schema's owner refer to
    // them.
    bool ok = run({cLock, cQuiet}) && ensureRole(cOwnerRole) && ensureRole(cStationsRole) && joinOwner() && ensureSchema()
              && run(QString(cSearchPath).arg(cSchema))
              && run(QString("SET LOCAL search_path = %1").arg(cSchema));
    ok = ok && (mode == eInit || moveOldTables(&moved));
    // From here the tables are checked and created as the owner, so anything new belongs to that
    // role.
    ok = ok && run(QString("SET LOCAL ROLE %1").arg(cOwnerRole));
    const int found = ok ? version() : -1;
    if (found < 0) {
        ok = false;
    } else if (found > tnResultsSchema::cVersion) {
        failure = QString(cNewer).arg(found).arg(tnResultsSchema::cVersion);
        ok = false;
    } else if (mode == eInit && found > 0 && found < tnResultsSchema::cVersion) {
        failure = QString(cOlder).arg(found);
        ok = false;
    } else if (mode == eMigrate && found == 0) {
        failure = cNoSchema;
        ok = false;
    }
    // set_aside is created with IF NOT EXISTS, so repeating it on a server that has it does
    // nothing.
    ok = ok && createTables();
    // A server with no tables records the tool's version.
    if (ok && found == 0)
        ok = run(QString("INSERT INTO schema_version (version) VALUES (%1)").arg(tnResultsSchema::cVersion));
    if (ok && found > 0 && found < tnResultsSchema::cVersion) {
        ok = tnResultsSchema::migrate(database, found, &failure);
        if (ok)
            notes << QString("schema brought from version %1 to %2").arg(found).arg(tnResultsSchema::cVersion);
    }
    ok = ok && grant();
    // failure keeps the failing step's reason; only a failed commit leaves it empty and falls back
    // to the database's error.
    if (!ok || !database.commit()) {
        if (failure.isEmpty())
            failure = database.lastError().text();
        database.rollback();
        return false;
    }
    if (found == tnResultsSchema::cVersion && !moved)
        notes << QString("schema version %1, up to date").arg(found);
    else if (found == 0)
        notes << QString("schema version %1 set up in schema %2").arg(tnResultsSchema::cVersion).arg(cSchema);
    return true;
}

bool tcServerSetup::addStation(const QString& name)
{
    if (name.isEmpty()) {
        failure = "a station needs a role name";
        return false;
    }
    QVariant exists;
    // Checked before the transaction because a new station could not join a group that does not
    // exist.
    if (!value(QString(cRoleExists).arg(cStationsRole), &exists))
        return false;
    if (!exists.isValid()) {
        failure = cNoGroup;
        return false;
    }
    QVariant role;
    // The name is quoted as a string literal for the lookup, with single quotes doubled, and as an
    // identifier for GRANT and CREATE ROLE.
    if (!database.transaction() || !run(cQuiet) || !value(QString(cRoleExists).arg(QString(name).replace('\'', "''")), &role)) {
        failure = failure.isEmpty() ? database.lastError().text() : failure;
        return false;
    }
    // An existing role is only added to the group; a missing one is made as a login role inside
    // it.
    const bool ok = role.isValid()
                        ? run(QString("GRANT %1 TO %2").arg(cStationsRole, identifier(name)))
                        : run(QString("CREATE ROLE %1 LOGIN IN ROLE %2").arg(identifier(name), cStationsRole));
    if (!ok || !database.commit()) {
        failure = failure.isEmpty() ? database.lastError().text() : failure;
        database.rollback();
        return false;
    }
    notes << QString(role.isValid() ? "role %1 is in %2" : "login role %1 made, in %2").arg(name, cStationsRole);
    return true;
}

bool tcServerSetup::run(const QString& statement)
{
    QSqlQuery query(database);
    if (query.exec(statement))
        return true;
    failure = query.lastError().text();
    return false;
}

bool tcServerSetup::run(const QStringList& statements)
{
    for (const QString& statement : statements) {
        if (!run(statement))
            return false;
    }
    return true;
}

// result stays invalid when no row comes back, which callers read as "not there". version() uses
// isNull to tell a NULL value apart.
bool tcServerSetup::value(const QString& sql, QVariant* result)
{
    QSqlQuery query(database);
    if (!query.exec(sql)) {
        failure = query.lastError().text();
        return false;
    }
    *result = query.next() ? query.value(0) : QVariant();
    return true;
}

bool tcServerSetup::ensureRole(const char* role)
{
    QVariant exists;
    if (!value(QString(cRoleExists).arg(role), &exists))
        return false;
    return exists.isValid() || run(QString("CREATE ROLE %1 NOLOGIN").arg(role));
}

// The one who sets up acts as the owner to make the tables.
bool tcServerSetup::joinOwner()
{
    QVariant member;
    if (!value(QString(cMember).arg(cOwnerRole), &member))
        return false;
    // pg_has_role with MEMBER is true for direct or inherited membership; otherwise the current
    // user is granted the owner role.
    return member.toBool() || run(QString("GRANT %1 TO CURRENT_USER").arg(cOwnerRole));
}

bool tcServerSetup::ensureSchema()
{
    QVariant exists;
    if (!value(QString(cSchemaExists).arg(cSchema), &exists))
        return false;
    return exists.isValid() || run(QString("CREATE SCHEMA %1 AUTHORIZATION %2").arg(cSchema, cOwnerRole));
}

// Stations of an older program made their tables in "public" themselves:
// they move into the schema, to its owner.
bool tcServerSetup::moveOldTables(bool* moved)
{
    QVariant here;
    QVariant old;
    if (!value(QString(cTableIn).arg(cSchema, "schema_version"), &here)
        || !value(QString(cTableIn).arg("public", "schema_version"), &old))
        return false;
    if (here.isValid() || !old.isValid())
        return true;
    QStringList tables = tnResultsSchema::runTables();
    tables << "schema_version";
    for (const QString& table : tables) {
        QVariant exists;
        if (!value(QString(cTableIn).arg("public", table), &exists))
            return false;
        // Tables missing from public are skipped. Each moved table is also handed to the owner
        // role.
        if (exists.isValid()
            && !run({QString("ALTER TABLE public.%1 SET SCHEMA %2").arg(table, cSchema),
                     QString("ALTER TABLE %1.%2 OWNER TO %3").arg(cSchema, table, cOwnerRole)}))
            return false;
    }
    *moved = true;
    notes << QString("tables moved from schema public into %1, owned by %2").arg(cSchema, cOwnerRole);
    return true;
}

// 0: no tables yet; -1: unreadable (the reason in failure).
int tcServerSetup::version()
{
    QVariant table;
    if (!value(QString(cTableIn).arg(cSchema, "schema_version"), &table))
        return -1;
    if (!table.isValid())
        return 0;
    QVariant found;
    if (!value("SELECT MAX(version) FROM schema_version", &found))
        return -1;
    // MAX over an empty table gives NULL, which is read as 0.
    return found.isNull() ? 0 : found.toInt();
}

bool tcServerSetup::createTables()
{
    return run(tnResultsSchema::createStatements()) && run(cSetAside);
}

// Stations get usage of the schema, insert on every run table and set_aside, and select on the
// three tables in cStationReads.
bool tcServerSetup::grant()
{
    return run({QString("GRANT USAGE ON SCHEMA %1 TO %2").arg(cSchema, cStationsRole),
                QString("GRANT INSERT ON %1 TO %2")
                    .arg((tnResultsSchema::runTables() << cStationAsides).join(", "), cStationsRole),
                QString("GRANT SELECT ON %1 TO %2").arg(cStationReads, cStationsRole)});
}

// Wraps the name in double quotes and doubles any inside, e.g. a"b becomes "a""b".
QString tcServerSetup::identifier(const QString& name)
{
    QString quoted = name;
    return '"' + quoted.replace('"', "\"\"") + '"';
}
