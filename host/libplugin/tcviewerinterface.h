/*
 * Declares the contract between the viewer and each plug-in or sub-interface. It is a QObject that
 * also reports through the debug facility, carries a type name fixed at construction, and must
 * supply a name. Everything else the viewer may ask for has a default body: widgets, actions,
 * menus, context menus for a frame, scriptable commands and node-map compatibility. The camera
 * arrives later through setCamera.
 */
#pragma once
#include "plugin_global.h"
#include "tcdebugsource.h"
#include "tcimagebuffer.h"
#include <QList>
#include <QObject>
#include <QSharedPointer>

class QAction;
class QMenu;
class QWidget;
class tcCameraInterface;
class tcCmdHandler;
namespace GenApi { class CNodeMapRef; }

// What the viewer sees of every plug-in and of every sub-interface.
class PLUGIN_EXPORT tcViewerInterface : public QObject, public tcDebugSource
{
    Q_OBJECT
public:
    explicit tcViewerInterface(const QString& typeName = QString(), QObject* parent = nullptr);
    ~tcViewerInterface() override;

    // Not virtual: the viewer groups interfaces by it.
    QString typeName() const { return mTypeName; }

    virtual QString name() = 0;
    virtual QWidget* controlWidget();
    virtual QList<QAction*> toolbarActions();
    virtual QMenu* applicationMenu() const;
    virtual bool isCompatible(const GenApi::CNodeMapRef* nodeMap) const;
    virtual QMenu* contextMenu(QSharedPointer<tcImageBuffer> image);
    virtual QList<QSharedPointer<tcCmdHandler>> scriptableCommands();
    virtual void setCamera(tcCameraInterface* camera);

protected:
    tcCameraInterface* mCamera = nullptr;

private:
    QString mTypeName;
};
