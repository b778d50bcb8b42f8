// Fixture wear: insertion counts of the main board and the daughter card.
#include "tctestfixturecontrolwidget.h"
#include "ui_tctestfixturecontrolwidget.h"

// TODO(session): wear counting.
void tcTestFixtureControlWidget::countInsertions() {}
bool tcTestFixtureControlWidget::checkInsertionLimit(teBoardType, bool) { return true; }
void tcTestFixtureControlWidget::warnInsertionsSoon(teBoardType, bool) {}
QString tcTestFixtureControlWidget::capitalizeFirst(const QString& text) { return text; }
QString tcTestFixtureControlWidget::capitalizeWords(const QString& text) { return text; }
void tcTestFixtureControlWidget::showInsertionsFor(teBoardType, const QString&) {}
