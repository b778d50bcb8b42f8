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
} // namespace tnSettingsKeys
