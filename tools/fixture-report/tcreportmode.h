#pragma once
#include <QString>
#include <QStringList>

// Which runs the report counts by the mode they ran in: production (the
// default), engineering, simulation, or all of them. A run stored before
// runs had a mode, or with an empty one, is a production run: production
// was the only kind there was a name for.
namespace tnReportMode {
extern const char* const cProduction;
extern const char* const cAll;
// The words --mode takes, the default first.
QStringList words();
bool valid(const QString& word);
// The mode as a filter takes it: empty for all runs.
QString filterValue(const QString& word);
// The SQL expression of a run's mode (runs aliased `alias`, or unaliased
// when empty) in a database of `schemaVersion`.
QString expression(int schemaVersion, const QString& alias);
// The header's line: which runs are counted. A folder of summary files
// keeps no mode, so every run there is counted, and the line says so.
QString headerLine(const QString& word, bool modeKept);
} // namespace tnReportMode
