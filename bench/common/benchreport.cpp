/*
 * Formats and prints benchmark figures and gathers the numbers behind them. number() rounds values
 * for the figure lines, and median() and percentile() summarise samples. The clock and rusage
 * helpers measure time, CPU and memory, and setUpProcess() picks the offscreen platform and
 * filters Qt's messages.
 */
#include "benchreport.h"
#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace tnBench {

QString number(double value)
{
    const double magnitude = std::fabs(value);
    // Zero and values of 100 or more get no decimals: 152.3 gives "152", 12.345 gives "12.3",
    // 3.14159 gives "3.14" and 0.012345 gives "0.0123".
    if (magnitude >= 100 || value == 0)
        return QString::number(value, 'f', 0);
    if (magnitude >= 10)
        return QString::number(value, 'f', 1);
    if (magnitude >= 1)
        return QString::number(value, 'f', 2);
    return QString::number(value, 'g', 3);
}

void figure(const char* key, double value, const char* unit)
{
    std::printf("%s: %s %s\n", key, qPrintable(number(value)), unit);
    std::fflush(stdout);
}

void figure(const char* key, double value, const char* unit, double floor, const char* floorUnit)
{
    // A zero floor gives ratio 0 rather than dividing by zero.
    const double ratio = floor != 0 ? value / floor : 0;
    std::printf("%s: %s %s, floor %s %s, ratio %s\n", key, qPrintable(number(value)), unit,
                qPrintable(number(floor)), floorUnit, qPrintable(number(ratio)));
    std::fflush(stdout);
}

void detail(const QString& text)
{
    std::fprintf(stderr, "# %s\n", qPrintable(text));
}

double median(QVector<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const int n = values.size();
    // Even counts average the two middle values: {1, 3, 5, 7} gives 4.
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

double percentile(QVector<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    // Ten values at p = 90 give rank 9, the ninth smallest. At p = 0 the rank is 0, which is
    // clamped to the smallest.
    const int rank = int(std::ceil(p / 100.0 * values.size()));
    return values.at(std::clamp(rank - 1, 0, int(values.size()) - 1));
}

double msSince(tClock::time_point start)
{
    return msBetween(start, tClock::now());
}

double msBetween(tClock::time_point from, tClock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double peakResidentMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives kilobytes.
    return double(usage.ru_maxrss) / 1024.0;
}

namespace {
const char* const cPlatformNoise[] = {"propagateSizeHints", "XDG_RUNTIME_DIR"};

void quietHandler(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    // Debug and info lines are dropped, as are messages containing any of the noise texts.
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    for (const char* noise : cPlatformNoise) {
        if (text.contains(noise))
            return;
    }
    std::fprintf(stderr, "# Qt: %s\n", qPrintable(text));
}
} // namespace

void setUpProcess()
{
    // Must run before QApplication is constructed, since the platform is chosen then. A platform
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietHandler);
}

void armWatchdog(int seconds)
{
    // SIGALRM's default action ends the process.
    alarm(unsigned(seconds));
}

QString binDir()
{
    return QCoreApplication::applicationDirPath();
}

QString pluginDir()
{
    return QStringLiteral(FIXTURE_BENCH_PLUGIN_DIR);
}

} // namespace tnBench
