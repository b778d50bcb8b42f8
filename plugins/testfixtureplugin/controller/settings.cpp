// Persisted settings and the log files base path.
#include "tctestfixturecontrolwidget.h"
#include "ui_tctestfixturecontrolwidget.h"

// TODO(session): settings.
void tcTestFixtureControlWidget::loadSettings() {}
void tcTestFixtureControlWidget::saveSettings() {}
void tcTestFixtureControlWidget::browseLogPath() {}
bool tcTestFixtureControlWidget::validateLogPath() { return true; }
