/*
 * Declares the plug-in base, a viewer interface that each plug-in extends with a version and
 * description, optional settings handling, named or typed sub-interfaces and indicator widgets.
 * Q_DECLARE_INTERFACE ties the class to the plug-in identifier, so qobject_cast to this class
 * matches on that identifier.
 */
#pragma once
#include "tcviewerinterface.h"
#include <QStringList>

class tcSettings;
class tcSettingsWidget;

// Base of every plug-in the viewer loads.
class PLUGIN_EXPORT tcGenTLPlugin : public tcViewerInterface
{
    Q_OBJECT
public:
    tcGenTLPlugin();
    ~tcGenTLPlugin() override;

    virtual void updateSettings(QSharedPointer<tcSettings> settings);
    virtual tcSettingsWidget* settingsWidget() const;
    virtual QString version() = 0;
    virtual QString description() = 0;
    virtual QStringList getInterfaceTypes();
    virtual QStringList getInterfaceNames();
    virtual tcViewerInterface* getInterface(const QString& name);
    virtual QList<tcViewerInterface*> getInterfacesByType(const QString& type);
    virtual QList<QWidget*> getIndicators();
    virtual bool isDefaultEnabled() const;

    tcCameraInterface* camera() const { return mCamera; }
};

Q_DECLARE_INTERFACE(tcGenTLPlugin, TC_GENTL_PLUGIN_IID)
