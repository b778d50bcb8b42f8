// The verdict banner in the panel: told by the real run engine about each
// run (over a pseudo-terminal board, with the real dialogs), its texts taken
// from the settings file, cleared by the next board's scanned label; and its
// picture, drawn offscreen.
#include "bannerimage.h"
#include "controller/settingskeys.h"
#include "engineharness.h"
#include "tcsettings.h"
#include <QLayout>
#include <QMetaEnum>
#include <QSpinBox>
#include <QLineEdit>
#include <QtTest>

namespace {
using teState = tcVerdictModel::teState;
// The confirmation box's text, which the cancel case answers Yes to before the reason is picked.
const QString cConfirm = "Are you sure you want to cancel the test?";
const QString cHdmi = "ERR250-2 HDMI output error";
const QString cTimeout = "ERR0-1 Timed out waiting for the command prompt";

tcVerdictModel* modelOf(const EngineHarness& h)
{
    // Finds the panel's model by type. findChild returns null when none exists, and callers
    // dereference the result without a check.
    return h.panel()->findChild<tcVerdictModel*>();
}

tcVerdictBanner* bannerOf(const EngineHarness& h)
{
    return h.panel()->findChild<tcVerdictBanner*>();
}

// The banner as drawn: its band in the state's colour, its word at least
// 48 pixels high, its text the model's.
void checkPicture(const EngineHarness& h)
{
    tcVerdictBanner* banner = bannerOf(h);
    const teState state = modelOf(h)->state();
    // grab renders the banner offscreen into a pixmap, so the colours checked are the drawn ones.
    const QImage image = banner->grab().toImage();
    QCOMPARE(image.pixelColor(bannerimage::bandPoint(banner->size())), tcVerdictBanner::backgroundColour(state));
    // The word's ink must reach cMinCapHeight within the word's area, counting text-coloured
    // pixels against the state's background. The measured height is printed on failure.
    const int height = bannerimage::inkHeight(image, bannerimage::wordArea(*banner, modelOf(h)->word()),
                                              tcVerdictBanner::textColour(state),
                                              tcVerdictBanner::backgroundColour(state));
    QVERIFY2(height >= tcVerdictBanner::cMinCapHeight, qPrintable(QString::number(height)));
    // The accessible name must begin with the shown word, so a screen reader hears the verdict
    // first.
    QVERIFY(banner->accessibleName().startsWith(modelOf(h)->word()));
}

// A label scanned as the scanner types it: Ctrl+B, the text, Return.
void scan(EngineHarness& h, const QString& label)
{
    // All keys go to the work-order field. The Ctrl+B before the label is part of what the scanner
    // types.
    QLineEdit* target = h.lineEdit("workOrderLineEdit");
    QTest::keyClick(target, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClicks(target, label);
    QTest::keyClick(target, Qt::Key_Return);
}

tcScriptedStep* named(tcScriptedStep* step, const QString& name)
{
    // Returns the same step, so it can be named inline inside a useSteps list.
    step->setName(name);
    return step;
}
} // namespace

class tst_VerdictPanel : public QObject
{
    Q_OBJECT

private slots:
    void bannerHeadsTheLeftColumn();
    void runShowsSectionAndStep();
    void failShowsFirstFailure();
    void connectionFailureShowsItsCode();
    void cancelShowsTheRecordedReason_data();
    void cancelShowsTheRecordedReason();
    void textsFromTheSettingsFile();
    void clearedByTheNextDeviceScan_data();
    void clearedByTheNextDeviceScan();
    void clearedByTheNextRun();
};

void tst_VerdictPanel::bannerHeadsTheLeftColumn()
{
    EngineHarness h;
    tcVerdictBanner* banner = bannerOf(h);
    QVERIFY(banner);
    // The banner must be the first item of the layout named "verticalLayout".
    QLayout* column = h.panel()->findChild<QLayout*>("verticalLayout");
    QVERIFY(column);
    QCOMPARE(column->itemAt(0)->widget(), banner);
    // The headline font alone must reach the minimum cap height, before anything is drawn.
    QVERIFY(QFontMetrics(banner->headlineFont()).capHeight() >= tcVerdictBanner::cMinCapHeight);
    QCOMPARE(modelOf(h)->state(), teState::eReady);
    QCOMPARE(modelOf(h)->nextText(), QString("Scan the next board"));
    // Gives the banner a definite size before grabbing it: 600 wide, at its hinted height.
    banner->resize(600, banner->sizeHint().height());
    checkPicture(h);
}

void tst_VerdictPanel::runShowsSectionAndStep()
{
    EngineHarness h;
    QStringList seen;
    QColor runningBand;
    // Samples the band colour from a fresh offscreen grab at the time of the call.
    auto bandNow = [&] {
        tcVerdictBanner* banner = bannerOf(h);
        return banner->grab().toImage().pixelColor(bannerimage::bandPoint(banner->size()));
    };
    auto record = [&] {
        runningBand = bandNow();
        // The state's enumerator name, such as "eRunning", turns a wrong state into a readable
        // mismatch.
        const char* state = QMetaEnum::fromType<teState>().valueToKey(int(modelOf(h)->state()));
        seen << QString("%1|%2|%3").arg(state, modelOf(h)->word(), modelOf(h)->detail());
    };
    // The second step has no name set, and the expected detail for it keeps the first step's
    // section, "Power Override Test". Each step records from inside its own action, while the run
    // is going.
    h.useSteps({named(h.scripted(ePass)->withAction(record), "Power Override Test"),
                h.scripted(eNone)->withAction(record), named(h.scripted(ePass)->withAction(record), "HDMI Output")});
    h.clickRun();

    QCOMPARE(seen, (QStringList{"eRunning|RUNNING|Step 1/3: Power Override Test",
                                "eRunning|RUNNING|Step 2/3: Power Override Test", "eRunning|RUNNING|Step 3/3: HDMI Output"}));
    QCOMPARE(modelOf(h)->state(), teState::ePassed);
    QCOMPARE(modelOf(h)->nextText(), QString("Scan the next board"));
    checkPicture(h);
    // Running never looks like a pass.
    QVERIFY(bannerimage::distance(runningBand, bandNow()) >= 120);
}

void tst_VerdictPanel::failShowsFirstFailure()
{
    EngineHarness h;
    // The first error has blanks and a line break around it, and the record must keep it trimmed.
    // The third step also fails, but only the first failure may show.
    h.useSteps({h.scripted(ePass), h.scripted(eFail)->withError("  " + cHdmi + "\n"),
                h.scripted(eFail)->withError(cTimeout)});
    h.clickRun();

    QCOMPARE(modelOf(h)->state(), teState::eFailed);
    // The first of the record's failures, as the record keeps it.
    QCOMPARE(h.panel()->lastRunRecord().failures.value(0), cHdmi);
    QCOMPARE(modelOf(h)->detail(), cHdmi);
    QCOMPARE(modelOf(h)->failureCode(), QString("ERR250-2"));
    QCOMPARE(modelOf(h)->nextText(), "Put the board in the repair tray: " + cHdmi);
    checkPicture(h);
}

void tst_VerdictPanel::connectionFailureShowsItsCode()
{
    EngineHarness h;
    // A port path that cannot be opened makes the run fail before any step. The expected failure
    // is split into ERR0-0 and its text.
    h.usePort("/dev/fixture-no-such-port");
    h.useSteps({h.scripted(ePass)});
    h.clickRun();

    QCOMPARE(modelOf(h)->state(), teState::eFailed);
    QCOMPARE(modelOf(h)->failureCode(), QString("ERR0-0"));
    QCOMPARE(modelOf(h)->failureText(), QString("Error opening serial port"));
}

// item is the entry picked in the reason box, customText what is typed for "Custom...", and reason
// the reason expected in the record.
void tst_VerdictPanel::cancelShowsTheRecordedReason_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("customText");
    QTest::addColumn<QString>("reason");

    QTest::newRow("did not boot") << "Did not boot" << QString() << "ERR0-3 Did not boot";
    QTest::newRow("did not power on") << "Did not power on" << QString() << "ERR0-4 Did not power on";
    // The expected reason keeps the typed text's leading blanks after the code but drops its
    // trailing ones.
    QTest::newRow("custom, blanks around") << "Custom..." << "  wrong cable  " << "ERR0-2   wrong cable";
}

void tst_VerdictPanel::cancelShowsTheRecordedReason()
{
    QFETCH(QString, item);
    QFETCH(QString, customText);
    QFETCH(QString, reason);

    EngineHarness h;
    // Yes is set for the confirmation and the reason item is picked in advance, for the moment the
    // run is cancelled.
    h.answers().button(cConfirm, QMessageBox::Yes).cancelReason(item, customText);
    // A failure before the cancel: the banner names the cancel, not it.
    tcScriptedStep* first = h.scripted(eFail)->withError(cHdmi);
    // The waiting step presses Run again in the middle of the run, which is where the prepared
    // answers are expected to be used.
    auto* waiting = new tcWaitingStep(h.panel(), [&] { h.clickRun(); });
    h.useSteps({first, waiting, h.scripted(ePass)});
    h.clickRun();

    QVERIFY(h.answers().allAnswered());
    QCOMPARE(modelOf(h)->state(), teState::eCancelled);
    QCOMPARE(modelOf(h)->cancelReason(), reason);
    // Where the run keeps its cancel reason: last in its failures.
    QCOMPARE(h.panel()->lastRunRecord().failures, (QStringList{cHdmi, reason}));
    QCOMPARE(modelOf(h)->detail(), reason);
    QCOMPARE(modelOf(h)->nextText(), QString("Check the board and scan it again to retest it"));
    checkPicture(h);
}

void tst_VerdictPanel::textsFromTheSettingsFile()
{
    using namespace tnSettingsKeys;
    // The panel lives in this pointer and is released at the end of the test, before the harness
    // goes out of scope.
    std::unique_ptr<tcTestFixtureControlWidget> panel;
    EngineHarness h([&panel] {
        // In the file before the panel loads its settings.
        QSettings file(tcSettings::storeFile(), QSettings::IniFormat);
        file.beginGroup(cGroup);
        file.setValue(cVerdictPassedTextKey, "Box it for shipping");
        file.setValue(cVerdictFailedTextKey, "Red tray, tag {failure}");
        file.setValue(cVerdictCancelledTextKey, "Ask the lead: {reason}");
        file.endGroup();
        // sync writes the file to disk before the panel is built and reads it.
        file.sync();
        panel = std::make_unique<tcTestFixtureControlWidget>(nullptr);
        return panel.get();
    });
    h.useSteps({h.scripted(ePass)});
    h.clickRun();
    QCOMPARE(modelOf(h)->nextText(), QString("Box it for shipping"));

    // The serial spin is set again before each of the three runs.
    h.serialSpin()->setValue(EngineHarness::cDeviceSerial);
    h.useSteps({h.scripted(eFail)->withError(cHdmi)});
    h.clickRun();
    QCOMPARE(modelOf(h)->nextText(), "Red tray, tag " + cHdmi);

    h.serialSpin()->setValue(EngineHarness::cDeviceSerial);
    h.answers().cancelReason("Did not boot");
    // This cancel goes through the panel's request rather than the Run button. Only a reason
    // answer is prepared for it.
    h.useSteps({new tcWaitingStep(h.panel(), [&] { h.panel()->requestCancelTests(); })});
    h.clickRun();
    QCOMPARE(modelOf(h)->nextText(), QString("Ask the lead: ERR0-3 Did not boot"));
    panel.reset();
}

void tst_VerdictPanel::clearedByTheNextDeviceScan_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("clears");

    // Only this device label form is expected to clear the banner. The card and board labels, a
    // code one digit short and an oversized serial number all leave it failed.
    QTest::newRow("device label") << "80-004410,1234,12-34-56" << true;
    QTest::newRow("daughter card label") << "1234,80-004430,Daughter,12-34-56,b" << false;
    QTest::newRow("main board label") << "77,80-004410,Main,1-2-3,a" << false;
    QTest::newRow("unknown label") << "80-00441,1234,12-34-56" << false;
    QTest::newRow("device label, serial number too large") << "80-004410,1234567890,12-34-56" << false;
}

void tst_VerdictPanel::clearedByTheNextDeviceScan()
{
    QFETCH(QString, label);
    QFETCH(bool, clears);

    EngineHarness h;
    h.useSteps({h.scripted(eFail)->withError(cHdmi)});
    h.clickRun();
    QCOMPARE(modelOf(h)->state(), teState::eFailed);

    // The label goes through the same keystrokes a scanner sends, after the failed run.
    scan(h, label);
    QCOMPARE(modelOf(h)->state(), clears ? teState::eReady : teState::eFailed);
    // Whether or not the label cleared the banner, the picture must match the model's state.
    checkPicture(h);
}

void tst_VerdictPanel::clearedByTheNextRun()
{
    EngineHarness h;
    h.useSteps({h.scripted(eFail)->withError(cHdmi)});
    h.clickRun();
    QCOMPARE(modelOf(h)->state(), teState::eFailed);

    // A label scanned during the run is refused, and the banner stays.
    teState atFirstStep = teState::eFailed;
    teState afterScan = teState::eFailed;
    h.serialSpin()->setValue(EngineHarness::cDeviceSerial);
    // The step's action records the state, scans a device label mid-run and records the state
    // again.
    h.useSteps({h.scripted(ePass)->withAction([&] {
        atFirstStep = modelOf(h)->state();
        scan(h, "80-004410,1234,12-34-56");
        afterScan = modelOf(h)->state();
    })});
    h.clickRun();
    QCOMPARE(atFirstStep, teState::eRunning);
    QCOMPARE(afterScan, teState::eRunning);
    // The refused scan must not disturb the run, which still ends passed.
    QCOMPARE(modelOf(h)->state(), teState::ePassed);
}

// The panel is made of widgets, so a full QApplication is needed.
QTEST_MAIN(tst_VerdictPanel)
#include "tst_verdictpanel.moc"
