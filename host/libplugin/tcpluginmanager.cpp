/*
 * A function-local static gives one manager, built on first use.
 */
#include "tcpluginmanager.h"

tcPluginManager* tcPluginManager::getInstance()
{
    static tcPluginManager manager;
    return &manager;
}
