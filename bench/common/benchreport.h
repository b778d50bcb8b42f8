#pragma once
#include <QString>
#include <QVector>
#include <chrono>

// The figure lines of ./fixture bench, on standard output, one per figure:
//   <key>: <value> <unit>[, floor <value> <unit>, ratio <r>]
// Everything else a benchmark has to say goes to standard error as "# ..."
// lines, so the figures stay easy to read by a program.
namespace tnBench {

using tClock = std::chrono::steady_clock;

void figure(const char* key, double value, const char* unit);
// The ratio is value / floor: below 1 is better than the floor or baseline.
void figure(const char* key, double value, const char* unit, double floor, const char* floorUnit);
void detail(const QString& text);

// A number as the figure lines print it: about three significant digits.
QString number(double value);

double median(QVector<double> values);
// Nearest-rank percentile, p in [0, 100].
double percentile(QVector<double> values, double p);

double msSince(tClock::time_point start);
double msBetween(tClock::time_point from, tClock::time_point to);

// CPU time of this process so far (user + system), in seconds.
double processCpuSeconds();
// The most resident memory this process has had so far, in MiB.
double peakResidentMiB();

// Call first in main(). Runs headless (offscreen) unless a platform is
// chosen, so figures compare between machines; keeps the steps' debug lines
// and the offscreen platform's notices out of the output (other warnings
// still show, as "# Qt: ..." lines).
void setUpProcess();

// Ends the process when a benchmark hangs, so ./fixture bench never stalls.
void armWatchdog(int seconds);

// Where the build put the executables and the viewer's plug-ins.
QString binDir();
QString pluginDir();

} // namespace tnBench
