// The pre-run check of the session data and the field rules.
#include "tctestfixturecontrolwidget.h"
#include "ui_tctestfixturecontrolwidget.h"

// TODO(session): validation.
bool tcTestFixtureControlWidget::validateSessionData() { return true; }
bool tcTestFixtureControlWidget::validatePartNumber(teBoardType) { return true; }
bool tcTestFixtureControlWidget::validateWorkOrder() { return true; }
bool tcTestFixtureControlWidget::isValidSerialNumber(int value) { return value > 0; }
bool tcTestFixtureControlWidget::isValidPartNumber(const QString& text) { return partNumberRegex.match(text).hasMatch(); }
bool tcTestFixtureControlWidget::isValidRevision(const QString& text) { return revisionRegex.match(text).hasMatch(); }
bool tcTestFixtureControlWidget::isValidWorkOrder(const QString& text) { return workOrderRegex.match(text).hasMatch(); }
QString tcTestFixtureControlWidget::normalWorkOrder(const QString& text) { return text; }
