/*
 * Turns the version and build macros from fixturebuildid.h into strings.
 */
#include "tnbuildinfo.h"
#include "fixturebuildid.h"

namespace tnBuildInfo {

QString pluginVersion()
{
    return QStringLiteral(FIXTURE_PLUGIN_VERSION);
}

QString buildId()
{
    return QStringLiteral(FIXTURE_BUILD_ID);
}

} // namespace tnBuildInfo
