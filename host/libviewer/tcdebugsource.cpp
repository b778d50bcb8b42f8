/*
 * Records the name and debug levels of a source; these setters only store values and filter
 * nothing themselves.
 */
#include "tcdebugsource.h"

tcDebugSource::tcDebugSource(const QString& name) : mInstanceName(name) {}

tcDebugSource::~tcDebugSource() = default;

void tcDebugSource::SetDbgLevel(int level) { mDbgLevel = level; }

void tcDebugSource::setInstanceName(const QString& name) { mInstanceName = name; }

void tcDebugSource::debugMinLevel(int level) { mMinLevel = level; }
