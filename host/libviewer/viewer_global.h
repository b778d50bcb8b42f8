/*
 * Exports the viewer's symbols when building the library, imports them otherwise.
 */
#pragma once
#include <QtGlobal>

#if defined(VIEWER_LIBRARY)
#define VIEWER_EXPORT Q_DECL_EXPORT
#else
#define VIEWER_EXPORT Q_DECL_IMPORT
#endif
