/*
 * Prepares whole runs against the simulated board. startBoard() launches the simulator and reads
 * the port it prints first, and fillSession() fills the panel's session fields with fixed values
 * and a log folder. bootWait() finds the board test's step that waits for the login prompt.
 */
#include "benchsimrun.h"
#include "benchpanel.h"
#include "controller/tctestfixturecontrolwidget.h"
#include "steps/tctestwait.h"
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QSpinBox>

namespace {
constexpr int cBoardStartMs = 10000;
constexpr int cDeviceSerial = 57;
} // namespace

QString tnBenchSimRun::startBoard(QProcess& sim, const QString& simulator, const QString& scenario)
{
    // Stderr stays apart so the first stdout line holds the port alone.
    sim.setProcessChannelMode(QProcess::SeparateChannels);
    sim.start(simulator, {"--scenario", scenario, "--quiet"});
    if (!sim.waitForStarted(cBoardStartMs))
        return QString();
    // Output may arrive in pieces, so each wait allows up to 10 s more until a whole line is
    // there. A timeout gives an empty result.
    while (!sim.canReadLine()) {
        if (!sim.waitForReadyRead(cBoardStartMs))
            return QString();
    }
    return QString::fromLocal8Bit(sim.readLine()).trimmed();
}

void tnBenchSimRun::fillSession(BenchPanel& bench)
{
    tcTestFixtureControlWidget* panel = bench.panel();
    const auto text = [panel](const char* name, const QString& value) {
        panel->findChild<QLineEdit*>(name)->setText(value);
    };
    panel->findChild<QSpinBox*>("mainBoardSnSpinBox")->setValue(1234);
    text("mainBoardPnLineEdit", "80-001111");
    panel->findChild<QSpinBox*>("daughterCardSnSpinBox")->setValue(4321);
    text("daughterCardPnLineEdit", "80-002222");
    text("workOrderLineEdit", "12-34-567");
    text("partNumLineEdit", "80-004410");
    text("revLineEdit", "B");
    panel->findChild<QSpinBox*>("serialNumSpinBox")->setValue(cDeviceSerial);
    const QString logs = bench.scratch("logs");
    // The log folder is created in the scratch area before its path is entered.
    QDir().mkpath(logs);
    text("logPathLineEdit", logs);
}

tcTestWait* tnBenchSimRun::bootWait(tcTestFixtureControlWidget* panel)
{
    const QVector<tcTestStep*>* steps = panel->sequences().value(panel->boardTestName());
    for (tcTestStep* step : *steps) {
        auto* wait = qobject_cast<tcTestWait*>(step);
        if (wait && wait->pattern() == tcTestWait::cLoginPattern)
            return wait;
    }
    return nullptr;
}
