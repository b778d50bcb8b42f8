// startup and startup_rss: what the plug-in adds to the viewer's start, from
// loading the module to the panel being shown, and to its peak resident
// memory. The real viewer runs as a child process, once with a plug-in
// folder holding only the module and once with an empty one (the bare
// viewer); the time runs from the start of the process to the line it
// prints after showing its window, the memory is the child's ru_maxrss.
#include "benchreport.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {
constexpr int cLaunches = 5;
constexpr int cLineTimeoutMs = 20000;
constexpr int cWatchdogS = 150;
const char* const cShownWithPlugin = "Loaded plug-in:";
const char* const cShownBare = "No plug-ins loaded";

struct tcLaunch
{
    bool shown = false;
    double msToShown = 0;
    double peakMiB = 0;
};

// The environment of a child: ours, headless, with its own settings store.
std::vector<std::string> childEnvironment(const QString& settingsFile)
{
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        if (text.rfind("QT_QPA_PLATFORM=", 0) != 0 && text.rfind("FIXTURE_SETTINGS_FILE=", 0) != 0)
            env.push_back(text);
    }
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("FIXTURE_SETTINGS_FILE=" + settingsFile.toStdString());
    return env;
}

// Reads the child's output until a line holding `marker`; false at its end
// or after the time limit.
bool waitForLine(int fd, const char* marker, const tnBench::tClock::time_point start)
{
    QByteArray seen;
    char buffer[4096];
    while (tnBench::msSince(start) < cLineTimeoutMs) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        seen.append(buffer, int(n));
        if (seen.contains(marker))
            return true;
    }
    return false;
}

// The child's own messages, kept for when it does not show its window.
QString childErrors;

tcLaunch launch(const QString& pluginFolder, const char* marker, const std::vector<std::string>& env)
{
    tcLaunch result;
    int out[2];
    if (::pipe(out) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string errors = childErrors.toStdString();
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    const std::string viewer = FIXTURE_BENCH_VIEWER;
    const std::string folder = pluginFolder.toStdString();
    std::vector<char*> argv{const_cast<char*>(viewer.c_str()), const_cast<char*>("--plugins"),
                            const_cast<char*>(folder.c_str()), const_cast<char*>("--show-and-exit"), nullptr};
    std::vector<char*> envp;
    for (const std::string& entry : env)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    pid_t child = 0;
    const auto start = tnBench::tClock::now();
    const int spawned = posix_spawn(&child, viewer.c_str(), &actions, nullptr, argv.data(), envp.data());
    ::close(out[1]);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ::close(out[0]);
        return result;
    }
    result.shown = waitForLine(out[0], marker, start);
    result.msToShown = tnBench::msSince(start);
    if (!result.shown) {
        ::kill(child, SIGTERM);
        QFile log(childErrors);
        if (log.open(QIODevice::ReadOnly))
            tnBench::detail("startup: the viewer did not show its window:\n" + QString::fromLocal8Bit(log.readAll()));
    }
    // Drain the rest so the child never blocks on a full pipe.
    char buffer[4096];
    while (::read(out[0], buffer, sizeof buffer) > 0) {
    }
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.peakMiB = double(usage.ru_maxrss) / 1024.0;
    return result;
}

// A settings store naming a port the system has, as on a fixture in use, so
// the panel greets nobody with a missing-port warning.
void writeSettings(const QString& file)
{
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    QSettings store(file, QSettings::IniFormat);
    store.beginGroup("TestFixture");
    store.setValue("port", ports.isEmpty() ? QString() : ports.first().portName());
    store.endGroup();
}
} // namespace

int main(int argc, char** argv)
{
    tnBench::setUpProcess();
    QCoreApplication app(argc, argv);
    tnBench::armWatchdog(cWatchdogS);
    QTemporaryDir scratch;
    const QString withPlugin = scratch.filePath("with-plugin");
    const QString bare = scratch.filePath("bare");
    QDir().mkpath(withPlugin);
    QDir().mkpath(bare);
    const QString module = QStringLiteral(FIXTURE_BENCH_PLUGIN_MODULE);
    if (!QFile::link(module, withPlugin + "/" + QFileInfo(module).fileName())) {
        tnBench::detail("startup: cannot link the plug-in module " + module);
        return 1;
    }
    childErrors = scratch.filePath("viewer-stderr.log");
    const QString settings = scratch.filePath("settings.ini");
    writeSettings(settings);
    const std::vector<std::string> env = childEnvironment(settings);

    // One of each first, so both find the libraries in the page cache.
    launch(withPlugin, cShownWithPlugin, env);
    launch(bare, cShownBare, env);
    QVector<double> withMs, bareMs, withMiB, bareMiB;
    bool allShown = true;
    for (int i = 0; i < cLaunches; ++i) {
        const tcLaunch a = launch(withPlugin, cShownWithPlugin, env);
        const tcLaunch b = launch(bare, cShownBare, env);
        allShown = allShown && a.shown && b.shown;
        withMs << a.msToShown;
        bareMs << b.msToShown;
        withMiB << a.peakMiB;
        bareMiB << b.peakMiB;
    }
    const double withStart = tnBench::median(withMs), bareStart = tnBench::median(bareMs);
    const double withPeak = tnBench::median(withMiB), barePeak = tnBench::median(bareMiB);
    tnBench::detail(QString("startup: with the plug-in %1 ms to shown, %2 MiB peak; bare viewer %3 ms, %4 MiB "
                            "(medians of %5 launches each)%6")
                        .arg(tnBench::number(withStart), tnBench::number(withPeak), tnBench::number(bareStart),
                             tnBench::number(barePeak))
                        .arg(cLaunches)
                        .arg(allShown ? "" : "; A LAUNCH NEVER SHOWED ITS WINDOW"));
    // The figures are what the plug-in adds; the floor is the bare viewer.
    tnBench::figure("startup", withStart - bareStart, "ms", bareStart, "ms");
    tnBench::figure("startup_rss", withPeak - barePeak, "MiB", barePeak, "MiB");
    return allShown ? 0 : 1;
}
