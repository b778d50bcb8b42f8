// What a run is set up with, read at each start: its mode and the station's
// limits for the board's measurements; and the trace of what it was tested
// with.
#include "tctestfixturecontrolwidget.h"
#include "ui_tctestfixturecontrolwidget.h"
#include "settingskeys.h"
#include "tcsettings.h"
#include "tnbuildinfo.h"
#include "tnrunmode.h"
#include "tnsystem.h"
#include <QCryptographicHash>
#include <QFile>

namespace {
const QString cNotStarted = QStringLiteral("The run was not started: %1");
const QString cLimitsUnusable = QStringLiteral("the station's limits file %1 (setting %2/%3): %4");
// A comma left unquoted in an INI file makes a list of the value.
const QString cListJoin = QStringLiteral(",");

QString setting(const char* key)
{
    const QVariant value = tcSettings::getSettings()->value(QString(tnSettingsKeys::cGroup) + "/" + key);
    return value.toStringList().join(cListJoin);
}

// The bytes the image check compares with; the same for every run of a build.
QString referenceImageSha256()
{
    static const QString sum = [] {
        QFile image(referenceImagePath);
        return image.open(QIODevice::ReadOnly)
            ? QString::fromLatin1(QCryptographicHash::hash(image.readAll(), QCryptographicHash::Sha256).toHex())
            : QString();
    }();
    return sum;
}
} // namespace

bool tcTestFixtureControlWidget::readRunSetup()
{
    using namespace tnSettingsKeys;
    QString mode;
    QString problem;
    if (!tnRunMode::resolve(setting(cRunModeKey), ui->debugModeCheckBox->isChecked(), mode, problem)) {
        tnSystem::critical(cNotStarted.arg(problem));
        return false;
    }
    // Read whole at every start: an engineer's change counts from the next
    // run, and a file that cannot be used stops the run before anything of
    // it is made.
    const QString limitsFile = setting(cLimitsFileKey).trimmed();
    if (!measures.loadLimits(limitsFile)) {
        tnSystem::critical(cNotStarted.arg(cLimitsUnusable.arg(visibleText(limitsFile), QString(cGroup),
                                                               QString(cLimitsFileKey), measures.error())));
        return false;
    }
    runState.mode = mode;
    measures.begin(visibleText(ui->partNumLineEdit->text()));
    return true;
}

tcRunTrace tcTestFixtureControlWidget::runTrace() const
{
    tcRunTrace trace;
    trace.pluginVersion = tnBuildInfo::pluginVersion();
    trace.buildId = tnBuildInfo::buildId();
    trace.referenceImageSha256 = referenceImageSha256();
    trace.limitsFileSha256 = measures.limitsSha256();
    trace.runMode = runState.mode;
    return trace;
}

void tcTestFixtureControlWidget::recordMeasurement(const tcMeasureRecord& measurement)
{
    recorder->addMeasurement(measurement);
}
