#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

// The tables a run is kept in, the same on a station's local file and on the
// line's shared server. The version lives in a table of its own, so a later
// program can see what it opens and migrate it.
namespace tnResultsSchema {
constexpr int cVersion = 5;
// The line's server keeps the tables in a schema of this name, which its
// set-up tool makes and puts first on the database's search path.
extern const char* const cServerSchema;

// A station's own file: creates the tables that are missing and checks the
// version. False with a reason when the file cannot be used (unreadable, or
// written by a newer program). Never used on the line's server, which its
// set-up tool makes once.
bool ensure(QSqlDatabase& db, QString* error);

// The tables and indexes, each statement safe to run again.
QStringList createStatements();
// Brings tables of `version` to the current one (the tables are there).
bool migrate(QSqlDatabase& db, int version, QString* error);
// The tables a station writes a run into, runs first: the others refer to it.
QStringList runTables();

// The version a database has (0: none yet), -1 with a reason when it
// cannot be read.
int storedVersion(QSqlDatabase& db, QString* error);

// The columns of the runs table in the order every statement binds them.
extern const char* const cRunColumns;
// The station's name, bound after those by a writer that knows it; a run
// written without it has an empty name (its default), as the summary files
// and the runs stored before the column came have.
extern const char* const cStationNameColumn;
// Who ran it and whether it went past its retest limit, bound after the
// station's name; a run stored before these came has an empty operator and
// no override.
extern const char* const cOperatorColumns;
// What the run was tested with and the name of its JSON export, bound
// after those; a run stored before these came has them empty and counts
// as a production run.
extern const char* const cTraceColumns;
// The mode of a run that names none (stored before modes came, or
// journaled by an earlier version): the column's default.
extern const char* const cDefaultRunMode;
// The measurements table's columns in the order a writer binds them.
extern const char* const cMeasurementColumns;

// "?, ?, ..." for `count` bound values.
QString placeholders(int count);
// A text to bind: empty text stays empty text, never NULL.
QVariant nonNull(const QString& text);
} // namespace tnResultsSchema
