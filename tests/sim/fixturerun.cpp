/*
 * Runs one whole simulated fixture session and reads back what it left. start writes the operator
 * script into the run's temporary folder, launches fixture-board-sim and reads the port it prints
 * first, and seeds an INI settings store. It then runs standin-viewer against that port, with its
 * own settings file, data folder and logs folder, and waits for it to exit. The exit code,
 * wall-clock time and both output streams land in public fields. files, text and records read
 * under logs() afterwards, so they only make sense after start has returned.
 */
#include "fixturerun.h"
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>

namespace {
// How long start waits for the board to start and print its port, and how long it waits for each
// process to end after it was killed or terminated.
constexpr int cStartMs = 10000;
const QString cSummaryPattern = "WO *.log";
const char* const cResultsDatabaseKey = "TestFixture/resultsDatabase";
// A test's runs are simulated ones; `settings` may say otherwise.
const char* const cRunModeKey = "TestFixture/runMode";
const char* const cSimulationMode = "simulation";
} // namespace

FixtureRun::FixtureRun() = default;

// Returns an empty string whenever the shipped script can't be opened, even if overrides is not
// empty. The newline keeps the last override line from running into the script's first line.
QString FixtureRun::healthyOperator(const QString& overrides)
{
    QFile file(qEnvironmentVariable("FIXTURE_SOURCE_DIR") + "/sim/operator/healthy.op");
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return overrides + "\n" + QString::fromUtf8(file.readAll());
}

bool FixtureRun::start(const QString& scenario, const QString& operatorText, const QProcessEnvironment& extraEnv,
                       int timeoutMs)
{
    const QString bin = qEnvironmentVariable("FIXTURE_BIN_DIR");
    const QString opFile = dir.filePath("operator.op");
    QFile op(opFile);
    // If the operator file can't be opened or written, start returns false before either process
    // exists.
    if (!op.open(QIODevice::WriteOnly) || op.write(operatorText.toUtf8()) < 0)
        return false;
    op.close();

    QProcess board;
    board.start(bin + "/fixture-board-sim", QStringList{"--scenario", scenario, "--quiet"} + boardArgs);
    // Waiting for output, not only for the start, makes sure readLine has the port line to read.
    // If either wait times out, start returns false and the board QProcess is torn down as it goes
    // out of scope.
    if (!board.waitForStarted(cStartMs) || !board.waitForReadyRead(cStartMs))
        return false;
    const QString port = QString::fromLocal8Bit(board.readLine()).trimmed();

    {
        // The store lives only in this block, so it is destroyed and its values are written to
        // settingsFile() before the viewer opens that file.
        QSettings store(settingsFile(), QSettings::IniFormat);
        // The run mode is written first, so a runMode entry in settings, written after it,
        // replaces it.
        store.setValue(cRunModeKey, cSimulationMode);
        if (!resultsDatabase.isEmpty())
            store.setValue(cResultsDatabaseKey, resultsDatabase);
        for (auto it = settings.cbegin(); it != settings.cend(); ++it)
            store.setValue(it.key(), it.value());
    }
    QProcess viewer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("FIXTURE_SETTINGS_FILE", settingsFile());
    // The station's data (its run journals) is this run's own, as its
    // settings are; runs in parallel never take each other's journals.
    env.insert("XDG_DATA_HOME", dataFolder());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // extraEnv goes in last, so its entries override the system environment and the three
    // variables set above.
    env.insert(extraEnv);
    viewer.setProcessEnvironment(env);
    QDir().mkpath(logs());
    viewer.start(bin + "/standin-viewer", {"--plugins", qEnvironmentVariable("FIXTURE_PLUGIN_DIR"), "--port", port,
                                           "--logs", logs(), "--operator", opFile});
    QElapsedTimer clock;
    clock.start();
    // On a timeout the viewer is killed, and the second wait reaps it so its status and output can
    // be read. A killed viewer is not a NormalExit, so exitCode becomes -1.
    const bool finished = viewer.waitForFinished(timeoutMs);
    elapsedMs = clock.elapsed();
    if (!finished)
        viewer.kill();
    viewer.waitForFinished(cStartMs);
    exitCode = viewer.exitStatus() == QProcess::NormalExit ? viewer.exitCode() : -1;
    output = viewer.readAllStandardOutput();
    errors = viewer.readAllStandardError();
    board.terminate();
    board.waitForFinished(cStartMs);
    // This is true when the viewer ended within timeoutMs, whatever its exit code; callers check
    // exitCode for the outcome.
    return finished;
}

QStringList FixtureRun::files(const QString& pattern) const
{
    QStringList found;
    QDirIterator it(logs(), {pattern}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    // Whole paths are compared in descending order, so ".../logs/b.log" comes before
    // ".../logs/a.log", and folder names take part in the order.
    std::sort(found.begin(), found.end(), [](const QString& a, const QString& b) { return a > b; });
    return found;
}

QString FixtureRun::text(const QString& pattern) const
{
    // value(0) is an empty name when nothing matches, and opening it fails, so text returns an
    // empty string.
    QFile file(files(pattern).value(0));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QList<QStringList> FixtureRun::records() const
{
    QList<QStringList> out;
    // Each non-empty line becomes one record, split at every comma; no quoting is interpreted.
    for (const QString& line : text(cSummaryPattern).split('\n', Qt::SkipEmptyParts))
        out << line.split(',');
    return out;
}
