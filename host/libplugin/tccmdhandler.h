#pragma once
#include "plugin_global.h"
#include <QString>
#include <QStringList>

// One scriptable command that a plug-in adds to the viewer.
class PLUGIN_EXPORT tcCmdHandler
{
public:
    virtual ~tcCmdHandler();
    virtual QString command() const = 0;
    virtual bool execute(const QStringList& args) = 0;
};
