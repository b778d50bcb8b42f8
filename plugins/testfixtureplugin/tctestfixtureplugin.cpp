/*
 * Creates the fixture's control panel with the plug-in, hands the viewer's camera on to it, and
 * removes it again when the plug-in goes away. The panel's destroyed signal clears controlPanel,
 * so controlWidget() and setCamera() see null instead of a deleted panel. The close guard attached
 * in the constructor is looked up again in the destructor and takes over deletion while a run is
 * in progress. The interface queries are linear scans over the interfaces list.
 */
#include "tctestfixtureplugin.h"
#include "controller/tctestfixturecontrolwidget.h"
#include "controller/tcviewercloseguard.h"
#include "tnbuildinfo.h"
#include <QSet>

namespace {
const char* const cName = "Test Fixture";
const QString cVersionText = QStringLiteral("version %1");
const char* const cDescription = "Production Test Fixture Plugin";
constexpr int cDebugMinLevel = 1;
} // namespace

tcTestFixturePlugin::tcTestFixturePlugin() : controlPanel(nullptr)
{
    setObjectName(cName);
    tcDebugSource::setInstanceName(cName);
    controlPanel = new tcTestFixtureControlWidget(this);
    // Clears controlPanel when the panel is deleted by anything other than this destructor, so
    // later calls never reach a deleted panel.
    connect(controlPanel, &QObject::destroyed, this, &tcTestFixturePlugin::panelDestroyed);
    // The guard is built around the panel and is found again in the destructor through
    // tcViewerCloseGuard::of.
    new tcViewerCloseGuard(controlPanel);
    tcDebugSource::debugMinLevel(cDebugMinLevel);
}

tcTestFixturePlugin::~tcTestFixturePlugin()
{
    // The panel's destruction saves the settings; the destroyed connection
    // must not run into a half-destroyed plug-in, so drop it first.
    if (controlPanel) {
        disconnect(controlPanel, nullptr, this, nullptr);
        // A run still on the stack below would return into a deleted
        // panel: the panel ends its run and deletes itself afterwards.
        tcViewerCloseGuard* guard = tcViewerCloseGuard::of(controlPanel);
        // With no guard, or with no run in progress, the panel is deleted here at once; otherwise
        // releasePanel leaves the deletion until the run has unwound.
        if (guard && controlPanel->isRunning())
            guard->releasePanel();
        else
            delete controlPanel;
        controlPanel = nullptr;
    }
}

void tcTestFixturePlugin::panelDestroyed()
{
    controlPanel = nullptr;
}

QString tcTestFixturePlugin::name() { return QString(cName); }

QWidget* tcTestFixturePlugin::controlWidget() { return controlPanel; }

QString tcTestFixturePlugin::version() { return cVersionText.arg(tnBuildInfo::pluginVersion()); }

QString tcTestFixturePlugin::description() { return QString(cDescription); }

void tcTestFixturePlugin::setCamera(tcCameraInterface* camera)
{
    // The camera is also kept in mCamera; the panel only receives it while it exists.
    mCamera = camera;
    if (controlPanel)
        controlPanel->setCamera(camera);
}

QStringList tcTestFixturePlugin::getInterfaceTypes()
{
    // A set, so a type shared by several interfaces is listed once; the order that values()
    // returns is unspecified.
    QSet<QString> types;
    for (tcViewerInterface* entry : qAsConst(interfaces))
        types.insert(entry->typeName());
    return types.values();
}

QStringList tcTestFixturePlugin::getInterfaceNames()
{
    QStringList names;
    for (tcViewerInterface* entry : qAsConst(interfaces))
        names << entry->name();
    return names;
}

tcViewerInterface* tcTestFixturePlugin::getInterface(const QString& name)
{
    // Returns the first interface with this name, or null when none matches.
    for (tcViewerInterface* entry : qAsConst(interfaces)) {
        if (entry->name() == name)
            return entry;
    }
    return nullptr;
}

QList<tcViewerInterface*> tcTestFixturePlugin::getInterfacesByType(const QString& type)
{
    QList<tcViewerInterface*> found;
    for (tcViewerInterface* entry : qAsConst(interfaces)) {
        if (entry->typeName() == type)
            found << entry;
    }
    return found;
}
