/*
 * Turns the station's run-mode setting into one of the three mode words, with the panel's debug
 * mode turning any accepted setting into engineering.
 */
#include "tnrunmode.h"
#include "settingskeys.h"
#include "testfixtureconstants.h"

namespace tnRunMode {

const QString cProduction = QStringLiteral("production");
const QString cEngineering = QStringLiteral("engineering");
const QString cSimulation = QStringLiteral("simulation");
const QStringList cModes = {cProduction, cEngineering, cSimulation};

namespace {
const QString cUnknownMode = QStringLiteral("the setting %1/%2 is '%3'; it must be one of %4");
const QString cModeListSeparator = QStringLiteral(", ");
} // namespace

bool resolve(const QString& setting, bool debugMode, QString& mode, QString& problem)
{
    const QString word = setting.trimmed();
    // An unknown word is refused even in debug mode, and `mode` is then left as it was.
    if (!word.isEmpty() && !cModes.contains(word)) {
        problem = cUnknownMode.arg(QString::fromLatin1(tnSettingsKeys::cGroup),
                                   QString::fromLatin1(tnSettingsKeys::cRunModeKey), visibleText(word),
                                   cModes.join(cModeListSeparator));
        return false;
    }
    // For example ' simulation ' gives simulation with debug mode off and engineering with it on,
    // and an empty setting gives production.
    mode = debugMode ? cEngineering : word.isEmpty() ? cProduction : word;
    problem.clear();
    return true;
}

} // namespace tnRunMode
