#pragma once
#include "plugin_global.h"

class tcCmdRunner;

// The viewer's registry of host services for plug-ins.
class PLUGIN_EXPORT tcPluginManager
{
public:
    static tcPluginManager* getInstance();

    // May be null: the viewer has no command runner until it registers one.
    tcCmdRunner* getCmdRunner() const { return mCmdRunner; }

    // Viewer and test seam: the runner stays owned by the caller.
    void setCmdRunner(tcCmdRunner* runner) { mCmdRunner = runner; }

private:
    tcPluginManager() = default;
    tcCmdRunner* mCmdRunner = nullptr;
};
