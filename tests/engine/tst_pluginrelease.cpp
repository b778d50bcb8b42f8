// The plug-in deleted by its host while its panel runs: the run below on the
// stack must not return into a deleted panel. The panel leaves, ends its run
// with the viewer-closed code, records it once, and only then goes.
#include "engineharness.h"
#include "tctestfixtureplugin.h"
#include <QPointer>
#include <QTest>

namespace {
const QString cViewerClosed = "ERR0-9 The viewer was closed during the test";
// The summary record's failure column.
constexpr int cFailureColumn = 7;
} // namespace

class tst_PluginRelease : public QObject
{
    Q_OBJECT
private slots:
    void pluginDeletedMidRun_data();
    void pluginDeletedMidRun();
};

void tst_PluginRelease::pluginDeletedMidRun_data()
{
    QTest::addColumn<bool>("midRun");
    QTest::newRow("while a step waits") << true;
    QTest::newRow("with no run going") << false;
}

void tst_PluginRelease::pluginDeletedMidRun()
{
    QFETCH(bool, midRun);
    std::unique_ptr<tcTestFixturePlugin> plugin;
    EngineHarness h([&] {
        plugin = std::make_unique<tcTestFixturePlugin>();
        return qobject_cast<tcTestFixtureControlWidget*>(plugin->controlWidget());
    });
    QPointer<tcTestFixtureControlWidget> panel = h.panel();
    QVERIFY(panel);
    // As the host shows it.
    panel->show();
    if (!midRun) {
        plugin.reset();
        QVERIFY(!panel);
        return;
    }

    bool stillRunning = false;
    auto* waiting = new tcWaitingStep(panel, [&] {
        plugin.reset();
        stillRunning = panel && panel->isRunning();
    });
    tcScriptedStep* after = h.scripted(ePass);
    h.useSteps({waiting, after});

    h.clickRun();

    QVERIFY(stillRunning);
    // The run has ended and is on record; the panel goes afterwards.
    QVERIFY(panel);
    // Read while the panel is still there: the steps go with it.
    QCOMPARE(after->runs(), 0);
    QVERIFY(!panel->isRunning());
    QVERIFY(!panel->isVisible());
    QCOMPARE(panel->failureList(), QStringList{cViewerClosed});
    QCOMPARE(h.summaryLines().size(), 1);
    QCOMPARE(h.summaryLines().value(0).split(',').value(cFailureColumn), QString("ERR0-9 "));
    QTRY_VERIFY(!panel);
    QCOMPARE(h.answers().unexpected(), QStringList());
}

QTEST_MAIN(tst_PluginRelease)
#include "tst_pluginrelease.moc"
