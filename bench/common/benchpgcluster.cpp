#include "benchpgcluster.h"
#include "benchreport.h"
#include <QProcess>

namespace {
// Making a cluster runs initdb: seconds, more on a busy machine.
constexpr int cScriptTimeoutMs = 120000;
} // namespace

bool tnBenchPgCluster::script(const QString& command, const QString& info)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QString(FIXTURE_SOURCE_DIR) + "/tools/pgcluster.sh", {command, info});
    return process.waitForFinished(cScriptTimeoutMs) && process.exitCode() == 0;
}

bool tnBenchPgCluster::start(const QString& info)
{
    if (!script("start", info))
        return false;
    qputenv("FIXTURE_PG_INFO", info.toUtf8());
    // The set-up tool is built beside the benchmarks.
    qputenv("FIXTURE_SERVER_TOOL", (tnBench::binDir() + "/fixture-server").toUtf8());
    return true;
}
