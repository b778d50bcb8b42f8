#pragma once
#include <QString>

// A private PostgreSQL cluster for the benchmarks that forward runs, made
// and removed by tools/pgcluster.sh, as the tests make theirs.
namespace tnBenchPgCluster {
// Runs the script's `command` (start, stop, remove) on the cluster whose
// details are in `info`; true when it succeeded.
bool script(const QString& command, const QString& info);
// Starts the cluster and points the tests' server helper (PgServer) and
// its set-up tool at it.
bool start(const QString& info);
} // namespace tnBenchPgCluster
