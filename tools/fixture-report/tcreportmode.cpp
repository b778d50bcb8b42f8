/*
 * Names the run modes the report accepts and turns the chosen one into a filter value, an SQL
 * expression for a run's mode, and the header's mode line.
 */
#include "tcreportmode.h"

namespace tnReportMode {
const char* const cProduction = "production";
const char* const cAll = "all";

namespace {
const char* const cEngineering = "engineering";
const char* const cSimulation = "simulation";
// The schema version that keeps each run's mode.
constexpr int cFirstModeVersion = 5;
const char* const cModeColumn = "COALESCE(NULLIF(%1run_mode, ''), '%2')";
const char* const cNoModeColumn = "CAST('%1' AS TEXT)";
const char* const cModeLine = "Mode: %1 runs only (--mode all counts every run)";
const char* const cAllLine = "Mode: all runs (production, engineering and simulation)";
const char* const cNotKeptLine = "Mode: not kept in the summary files; every run is counted, whatever its mode";
} // namespace

QStringList words()
{
    return {cProduction, cEngineering, cSimulation, cAll};
}

bool valid(const QString& word)
{
    return words().contains(word);
}

QString filterValue(const QString& word)
{
    // "all" becomes an empty value, which tcReportFilter reads as no mode condition; any other
    // word passes through unchanged.
    return word == cAll ? QString() : word;
}

QString expression(int schemaVersion, const QString& alias)
{
    // Before schema 5 there is no run_mode column, so every run reads as the constant
    // 'production'.
    if (schemaVersion < cFirstModeVersion)
        return QString(cNoModeColumn).arg(cProduction);
    // With alias "r" this gives COALESCE(NULLIF(r.run_mode, ''), 'production'): a NULL or empty
    // mode counts as production.
    return QString(cModeColumn).arg(alias.isEmpty() ? QString() : alias + ".", cProduction);
}

QString headerLine(const QString& word, bool modeKept)
{
    // Checked first: when no modes are kept, the chosen word does not matter.
    if (!modeKept)
        return cNotKeptLine;
    return word == cAll ? QString(cAllLine) : QString(cModeLine).arg(word);
}
} // namespace tnReportMode
