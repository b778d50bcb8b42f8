// The test sequences: one step list per board test, built once.
#include "tctestfixturecontrolwidget.h"

void tcTestFixtureControlWidget::buildTestSequences()
{
    for (const tcBoardEntry& entry : boardCatalogue) {
        if (!testSequences.contains(entry.testName))
            testSequences.insert(entry.testName, new QVector<tcTestStep*>);
    }
    buildProductionSequence();
}

// TODO(sequence): the production steps.
void tcTestFixtureControlWidget::buildProductionSequence() {}
