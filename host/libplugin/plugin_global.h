#pragma once
#include <QtGlobal>

#if defined(PLUGIN_LIBRARY)
#define PLUGIN_EXPORT Q_DECL_EXPORT
#else
#define PLUGIN_EXPORT Q_DECL_IMPORT
#endif

// The identifier under which the viewer accepts plug-ins.
#define TC_GENTL_PLUGIN_IID "org.standin.viewer.tcGenTLPlugin.3"
