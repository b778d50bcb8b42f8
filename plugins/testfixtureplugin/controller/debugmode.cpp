// Debug mode and the locking of the panel around a run.
#include "tctestfixturecontrolwidget.h"
#include "ui_tctestfixturecontrolwidget.h"

// TODO(session): debug mode.
void tcTestFixtureControlWidget::toggleDebugMode(bool) {}
void tcTestFixtureControlWidget::setSessionFieldsEnabled(bool) {}
void tcTestFixtureControlWidget::setDeviceFieldsEnabled(bool) {}
void tcTestFixtureControlWidget::setControlsEnabled(bool) {}
