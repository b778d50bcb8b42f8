/*
 * Default behaviour of a viewer interface: no control widget, toolbar actions, menus or scriptable
 * commands, and compatibility with any node map, even a null one. setCamera only stores the
 * pointer, which subclasses read through mCamera.
 */
#include "tcviewerinterface.h"
#include "tccmdhandler.h"

tcViewerInterface::tcViewerInterface(const QString& typeName, QObject* parent)
    : QObject(parent), mTypeName(typeName)
{
}

tcViewerInterface::~tcViewerInterface() = default;

QWidget* tcViewerInterface::controlWidget() { return nullptr; }

QList<QAction*> tcViewerInterface::toolbarActions() { return {}; }

QMenu* tcViewerInterface::applicationMenu() const { return nullptr; }

bool tcViewerInterface::isCompatible(const GenApi::CNodeMapRef*) const { return true; }

QMenu* tcViewerInterface::contextMenu(QSharedPointer<tcImageBuffer>) { return nullptr; }

QList<QSharedPointer<tcCmdHandler>> tcViewerInterface::scriptableCommands() { return {}; }

void tcViewerInterface::setCamera(tcCameraInterface* camera) { mCamera = camera; }
