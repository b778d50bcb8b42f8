#pragma once
#include "plugin_global.h"
#include <QString>
#include <QStringList>

// Runs the viewer's scriptable commands ("CAM START", "GENI WRITE ...").
class PLUGIN_EXPORT tcCmdRunner
{
public:
    virtual ~tcCmdRunner() = default;
    // Runs one command; true when it was done.
    virtual bool ProcessCommand(const QString& command, const QStringList& args) = 0;
};
