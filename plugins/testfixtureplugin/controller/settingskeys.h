#pragma once

// Where the panel keeps its values in the host's settings store.
namespace tnSettingsKeys {
constexpr const char* cGroup = "TestFixture";
constexpr const char* cPortKey = "port";
constexpr const char* cLogDirKey = "LogDir";
constexpr const char* cInsertionsKey = "insertions";
constexpr const char* cDaughterCardsKey = "daughterCards";
constexpr const char* cPasswordHashKey = "debugPasswordHash";
constexpr const char* cResultsDatabaseKey = "resultsDatabase";
constexpr const char* cResultsServerKey = "resultsServer";
constexpr const char* cStationNameKey = "stationName";
// true: no run starts until an operator has signed in.
constexpr const char* cRequireOperatorKey = "requireOperator";
// Idle minutes (fractions allowed) before the operator is signed out; 0 never.
constexpr const char* cOperatorIdleMinutesKey = "operatorIdleMinutes";
// What the banner tells the operator to do after a pass, a fail ({failure}:
// the first failure's code and text) and a cancel ({reason}: the reason).
constexpr const char* cVerdictPassedTextKey = "verdictPassedText";
constexpr const char* cVerdictFailedTextKey = "verdictFailedText";
constexpr const char* cVerdictCancelledTextKey = "verdictCancelledText";
// How many failed runs of one board this station allows; 0 (default) none.
constexpr const char* cMaxFailedRunsKey = "maxFailedRuns";
// The station's limits for the board script's measurements (a CSV file);
// none when empty. Read at every run start.
constexpr const char* cLimitsFileKey = "limitsFile";
// "production" (default), "engineering" or "simulation": which runs count
// in the line's yield.
constexpr const char* cRunModeKey = "runMode";
} // namespace tnSettingsKeys
