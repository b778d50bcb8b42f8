#pragma once
#include <QString>

// What a run records of the plug-in that ran it.
namespace tnBuildInfo {

// The plug-in's version ("0.0.1"), the project's.
QString pluginVersion();
// The build: the source's git commit, with "-modified" when the build had
// changes not committed, or "<version>-nogit" for a build outside a clone;
// a packager may set FIXTURE_BUILD_ID instead (see cmake/BuildId.cmake).
QString buildId();

} // namespace tnBuildInfo
