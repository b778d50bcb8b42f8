#pragma once
#include <QString>
#include <QStringList>

// Which runs count in the line's yield: a run's mode, from the station's
// setting and the panel's debug mode.
namespace tnRunMode {

extern const QString cProduction;
extern const QString cEngineering;
extern const QString cSimulation;
// The words the setting takes, in the order the messages name them.
extern const QStringList cModes;

// The run's mode: the setting's word (white space around it dropped;
// production when it is empty or absent), except that a run in debug mode,
// whose session fields may have been typed by hand, is engineering. False,
// with `problem`, when the word is none of the modes: such a station runs
// nothing until it is mended.
bool resolve(const QString& setting, bool debugMode, QString& mode, QString& problem);

} // namespace tnRunMode
