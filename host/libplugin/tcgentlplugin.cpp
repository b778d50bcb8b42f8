/*
 * Default behaviour of every plug-in: settings updates are ignored, there is no settings widget,
 * no sub-interfaces or indicators, lookups by name or type find nothing, and the plug-in starts
 * enabled.
 */
#include "tcgentlplugin.h"

tcGenTLPlugin::tcGenTLPlugin() = default;

tcGenTLPlugin::~tcGenTLPlugin() = default;

void tcGenTLPlugin::updateSettings(QSharedPointer<tcSettings>) {}

tcSettingsWidget* tcGenTLPlugin::settingsWidget() const { return nullptr; }

QStringList tcGenTLPlugin::getInterfaceTypes() { return {}; }

QStringList tcGenTLPlugin::getInterfaceNames() { return {}; }

tcViewerInterface* tcGenTLPlugin::getInterface(const QString&) { return nullptr; }

QList<tcViewerInterface*> tcGenTLPlugin::getInterfacesByType(const QString&) { return {}; }

QList<QWidget*> tcGenTLPlugin::getIndicators() { return {}; }

bool tcGenTLPlugin::isDefaultEnabled() const { return true; }
