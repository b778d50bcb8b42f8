#pragma once
#include "tcgentlplugin.h"
#include <QList>
#include <QPointer>

class tcTestFixtureControlWidget;

// The plug-in object the viewer loads: it owns the "Production Test" panel
// and passes the viewer's camera on to it.
class tcTestFixturePlugin : public tcGenTLPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID TC_GENTL_PLUGIN_IID)
    Q_INTERFACES(tcGenTLPlugin)
public:
    tcTestFixturePlugin();
    ~tcTestFixturePlugin() override;

    QString name() override;
    QWidget* controlWidget() override;
    void setCamera(tcCameraInterface* camera) override;
    QString version() override;
    QString description() override;
    QStringList getInterfaceTypes() override;
    QStringList getInterfaceNames() override;
    tcViewerInterface* getInterface(const QString& name) override;
    QList<tcViewerInterface*> getInterfacesByType(const QString& type) override;

private:
    void panelDestroyed();

    QList<tcViewerInterface*> interfaces;
    tcTestFixtureControlWidget* controlPanel;
};
