#pragma once
#include <QString>

class BenchPanel;
class QProcess;
class tcTestFixtureControlWidget;
class tcTestWait;

// What a benchmark of whole runs against the simulated board needs: the
// board started with a scenario, valid session data in the panel, and the
// step that waits for the board to boot (to switch a zero-boot board on).
namespace tnBenchSimRun {
// Starts the simulator at `simulator` with the scenario; its port, or empty.
QString startBoard(QProcess& sim, const QString& simulator, const QString& scenario);
// Session data as a scanner would have filled it in, the serial number 57,
// and a log path in the bench's scratch folder.
void fillSession(BenchPanel& bench);
// The board test's wait for the login prompt; null when it has none.
tcTestWait* bootWait(tcTestFixtureControlWidget* panel);
} // namespace tnBenchSimRun
